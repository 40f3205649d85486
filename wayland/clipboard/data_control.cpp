/*
 * Turns each data-control request into a raw libwayland marshal call, so that one set of functions
 * drives both protocols. Only the two calls that create an object need the protocol table, for the
 * new proxy's interface; the others work from the proxy alone. Requests are queued on the
 * connection and leave when the caller flushes or dispatches it. The compile-time checks hold the
 * shared opcodes and listener tables to both generated headers.
 */
#include "wayland/clipboard/data_control.h"

#include "wayland/protocols/ext-data-control-v1-client.h"
#include "wayland/protocols/wlr-data-control-unstable-v1-client.h"

namespace {

// The calls below use one opcode for both protocols: the generated headers must agree.
#define GLIMVAR_SAME_OPCODE(interface, request)                                                    \
  static_assert(EXT_DATA_CONTROL_##interface##_V1_##request ==                                     \
                ZWLR_DATA_CONTROL_##interface##_V1_##request)
// Each request sent below has its line here, since the calls name only the EXT constants: a new
// request needs one too.
GLIMVAR_SAME_OPCODE(MANAGER, CREATE_DATA_SOURCE);
GLIMVAR_SAME_OPCODE(MANAGER, GET_DATA_DEVICE);
GLIMVAR_SAME_OPCODE(DEVICE, SET_SELECTION);
GLIMVAR_SAME_OPCODE(DEVICE, DESTROY);
GLIMVAR_SAME_OPCODE(SOURCE, OFFER);
GLIMVAR_SAME_OPCODE(SOURCE, DESTROY);
GLIMVAR_SAME_OPCODE(OFFER, RECEIVE);
GLIMVAR_SAME_OPCODE(OFFER, DESTROY);
#undef GLIMVAR_SAME_OPCODE

// The events' listeners are tables of functions in the protocols' event order: ours must have the
// generated ones' shape.
static_assert(sizeof(DataDeviceEvents) == sizeof(ext_data_control_device_v1_listener));
// Equal sizes prove an equal number of events, not their order or arguments, which have to be
// matched by hand.
static_assert(sizeof(DataDeviceEvents) == sizeof(zwlr_data_control_device_v1_listener));
static_assert(sizeof(DataOfferEvents) == sizeof(ext_data_control_offer_v1_listener));
static_assert(sizeof(DataOfferEvents) == sizeof(zwlr_data_control_offer_v1_listener));
static_assert(sizeof(DataSourceEvents) == sizeof(ext_data_control_source_v1_listener));
static_assert(sizeof(DataSourceEvents) == sizeof(zwlr_data_control_source_v1_listener));

uint32_t VersionOf(wl_proxy *proxy) {
  return wl_proxy_get_version(proxy);
}

// The flag makes libwayland free the proxy along with sending the request, so the pointer is dead
// afterwards.
void Destroy(wl_proxy *proxy, uint32_t opcode) {
  wl_proxy_marshal_flags(proxy, opcode, nullptr, VersionOf(proxy), WL_MARSHAL_FLAG_DESTROY);
}

// libwayland keeps both pointers without copying, so the table and `data` must outlive the proxy's
// last event.
template <typename Events> void Listen(wl_proxy *proxy, const Events *events, void *data) {
  // The table is read as the generated listener would be: one function pointer per event.
  wl_proxy_add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<Events *>(events)),
                        data);
}

} // namespace

// The header's extern declaration gives these constants external linkage.
const DataControlProtocol kExtDataControl = {
    "ext_data_control_manager_v1",         &ext_data_control_manager_v1_interface,
    &ext_data_control_device_v1_interface, &ext_data_control_source_v1_interface,
    &ext_data_control_offer_v1_interface,  1,
};
// The last number caps the bind: a compositor announcing version 1 gets min(1, 2) = 1.
const DataControlProtocol kWlrDataControl = {
    "zwlr_data_control_manager_v1",         &zwlr_data_control_manager_v1_interface,
    &zwlr_data_control_device_v1_interface, &zwlr_data_control_source_v1_interface,
    &zwlr_data_control_offer_v1_interface,  2,
};

// The nullptr holds the new object's place among the arguments. The device takes the manager's
// version, and its listener must be attached before events are next dispatched.
wl_proxy *GetDataDevice(const DataControlProtocol &protocol, wl_proxy *manager, wl_proxy *seat) {
  return wl_proxy_marshal_flags(manager, EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE,
                                protocol.device, VersionOf(manager), 0, nullptr, seat);
}

wl_proxy *CreateDataSource(const DataControlProtocol &protocol, wl_proxy *manager) {
  return wl_proxy_marshal_flags(manager, EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE,
                                protocol.source, VersionOf(manager), 0, nullptr);
}

void OfferMimeType(wl_proxy *source, const char *mimeType) {
  wl_proxy_marshal_flags(source, EXT_DATA_CONTROL_SOURCE_V1_OFFER, nullptr, VersionOf(source), 0,
                         mimeType);
}

void SetSelection(wl_proxy *device, wl_proxy *source) {
  wl_proxy_marshal_flags(device, EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION, nullptr,
                         VersionOf(device), 0, source);
}

// libwayland duplicates the descriptor for sending, so the caller still has to close its own copy,
// or a pipe's reader never sees the end.
void ReceiveOffer(wl_proxy *offer, const char *mimeType, int fd) {
  wl_proxy_marshal_flags(offer, EXT_DATA_CONTROL_OFFER_V1_RECEIVE, nullptr, VersionOf(offer), 0,
                         mimeType, fd);
}

void DestroyDataDevice(wl_proxy *device) {
  Destroy(device, EXT_DATA_CONTROL_DEVICE_V1_DESTROY);
}

void DestroyDataSource(wl_proxy *source) {
  Destroy(source, EXT_DATA_CONTROL_SOURCE_V1_DESTROY);
}

void DestroyDataOffer(wl_proxy *offer) {
  Destroy(offer, EXT_DATA_CONTROL_OFFER_V1_DESTROY);
}

void ListenToDataDevice(wl_proxy *device, const DataDeviceEvents *events, void *data) {
  Listen(device, events, data);
}

void ListenToDataOffer(wl_proxy *offer, const DataOfferEvents *events, void *data) {
  Listen(offer, events, data);
}

void ListenToDataSource(wl_proxy *source, const DataSourceEvents *events, void *data) {
  Listen(source, events, data);
}
