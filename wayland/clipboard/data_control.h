// The Wayland data-control protocols, ext_data_control_v1 and its forerunner
// wlr_data_control_unstable_v1, as one: their four interfaces have the same requests and events in
// the same order with the same arguments, so one set of calls serves both, made with the
// interfaces of the protocol the compositor offers. Their objects are plain proxies here.
#pragma once

#include <wayland-client.h>

#include <cstdint>

struct DataControlProtocol {
  const char *managerName;
  const wl_interface *manager;
  const wl_interface *device;
  const wl_interface *source;
  const wl_interface *offer;
  // The highest version of the manager this program speaks.
  uint32_t managerVersion;
};

// ext where offered (newer wlroots and KWin), else wlr.
extern const DataControlProtocol kExtDataControl;
extern const DataControlProtocol kWlrDataControl;

// The events of a data device, in the protocols' order; the proxies' own interfaces are those of
// the protocol they were made with.
struct DataDeviceEvents {
  void (*dataOffer)(void *data, wl_proxy *device, wl_proxy *offer);
  void (*selection)(void *data, wl_proxy *device, wl_proxy *offer);
  void (*finished)(void *data, wl_proxy *device);
  void (*primarySelection)(void *data, wl_proxy *device, wl_proxy *offer);
};

struct DataOfferEvents {
  void (*offer)(void *data, wl_proxy *offer, const char *mimeType);
};

struct DataSourceEvents {
  void (*send)(void *data, wl_proxy *source, const char *mimeType, int32_t fd);
  void (*cancelled)(void *data, wl_proxy *source);
};

wl_proxy *GetDataDevice(const DataControlProtocol &protocol, wl_proxy *manager, wl_proxy *seat);
wl_proxy *CreateDataSource(const DataControlProtocol &protocol, wl_proxy *manager);
void OfferMimeType(wl_proxy *source, const char *mimeType);
void SetSelection(wl_proxy *device, wl_proxy *source);
// Asks the offer's owner to write the data of that type into fd, which it then closes.
void ReceiveOffer(wl_proxy *offer, const char *mimeType, int fd);

// The destructors, each the request of that name.
void DestroyDataDevice(wl_proxy *device);
void DestroyDataSource(wl_proxy *source);
void DestroyDataOffer(wl_proxy *offer);

void ListenToDataDevice(wl_proxy *device, const DataDeviceEvents *events, void *data);
void ListenToDataOffer(wl_proxy *offer, const DataOfferEvents *events, void *data);
void ListenToDataSource(wl_proxy *source, const DataSourceEvents *events, void *data);
