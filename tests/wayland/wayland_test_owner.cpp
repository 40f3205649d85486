// wayland_test_owner: the Wayland clipboard owners the Wayland tests need and wl-copy does not
// offer, copying through the wlr data-control protocol (as wl-copy does where it is offered),
// written with the generated calls rather than the program's own.
//
//   wayland_test_owner serve FILE TYPE DELAY_MS SECONDS [NEWER_TEXT]
//       offers FILE as TYPE and writes it DELAY_MS after a paste asks; with NEWER_TEXT, a paste's
//       request first copies NEWER_TEXT (as a user copying something during the run would), then
//       is answered. Ends when its last copy is replaced or after SECONDS
//   wayland_test_owner hold SECONDS
//       offers image/png and never writes nor closes a paste's pipe, for SECONDS
//   wayland_test_owner stall FILE TYPE SECONDS
//       offers FILE as TYPE and writes it, then keeps a paste's pipe open, for SECONDS
//   wayland_test_owner empty-first EMPTY_TYPE FILE TYPE SECONDS
//       offers EMPTY_TYPE, closing a paste's pipe for it at once with nothing written, then FILE
//       as TYPE, for SECONDS
//   wayland_test_owner flood FILE TYPE SECONDS
//       offers FILE as TYPE and writes it, then zeros without end, until the paster closes
//
// Prints "ready" once the compositor has its copy; exit status 0 when it did its part, 1 when
// the compositor offers no data control or went away, 2 for bad arguments.
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "wayland/protocols/wlr-data-control-unstable-v1-client.h"

namespace {

struct Owner {
  wl_seat *seat = nullptr;
  zwlr_data_control_manager_v1 *manager = nullptr;
  zwlr_data_control_device_v1 *device = nullptr;
  std::vector<uint8_t> file;
  std::string type;
  std::string emptyType;
  int delayMs = 0;
  std::string newerText;
  bool hold = false;
  bool flood = false;
  bool stall = false;
  bool copiedNewer = false;
  int liveSources = 0;
  std::vector<int> heldPipes;
};

constexpr const char *kTextTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING",
                                      "TEXT", "STRING"};

void WriteAll(int fd, const uint8_t *data, size_t size) {
  while (size > 0) {
    ssize_t wrote = write(fd, data, size);
    if (wrote <= 0)
      return;
    data += wrote;
    size -= static_cast<size_t>(wrote);
  }
}

void OnCancelled(void *data, zwlr_data_control_source_v1 *source) {
  --static_cast<Owner *>(data)->liveSources;
  zwlr_data_control_source_v1_destroy(source);
}

void OnTextSend(void *data, zwlr_data_control_source_v1 *, const char *, int32_t fd) {
  const std::string &text = static_cast<Owner *>(data)->newerText;
  WriteAll(fd, reinterpret_cast<const uint8_t *>(text.data()), text.size());
  close(fd);
}

const zwlr_data_control_source_v1_listener kTextSourceEvents = {OnTextSend, OnCancelled};

void CopyNewerText(Owner &owner) {
  zwlr_data_control_source_v1 *source =
      zwlr_data_control_manager_v1_create_data_source(owner.manager);
  zwlr_data_control_source_v1_add_listener(source, &kTextSourceEvents, &owner);
  for (const char *type : kTextTypes)
    zwlr_data_control_source_v1_offer(source, type);
  zwlr_data_control_device_v1_set_selection(owner.device, source);
  ++owner.liveSources;
}

void OnFileSend(void *data, zwlr_data_control_source_v1 *, const char *type, int32_t fd) {
  Owner &owner = *static_cast<Owner *>(data);
  if (!owner.emptyType.empty() && owner.emptyType == type) {
    close(fd);
    return;
  }
  if (owner.hold) {
    owner.heldPipes.push_back(fd);
    return;
  }
  if (!owner.newerText.empty() && !owner.copiedNewer) {
    CopyNewerText(owner);
    owner.copiedNewer = true;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(owner.delayMs));
  WriteAll(fd, owner.file.data(), owner.file.size());
  if (owner.stall) {
    owner.heldPipes.push_back(fd);
    return;
  }
  // A flood goes on until the paster stops reading and closes its end.
  static const uint8_t kZeros[64 * 1024] = {};
  while (owner.flood && write(fd, kZeros, sizeof kZeros) > 0) {
  }
  close(fd);
}

const zwlr_data_control_source_v1_listener kFileSourceEvents = {OnFileSend, OnCancelled};

void OnGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
  Owner &owner = *static_cast<Owner *>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && owner.seat == nullptr)
    owner.seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
    owner.manager = static_cast<zwlr_data_control_manager_v1 *>(
        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}

void OnGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener kRegistryEvents = {OnGlobal, OnGlobalRemove};

// The device's events tell nothing this owner needs; offers introduced to it are let go.
void OnDataOffer(void *, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer) {
  zwlr_data_control_offer_v1_destroy(offer);
}
void OnSelection(void *, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *) {}
void OnFinished(void *, zwlr_data_control_device_v1 *) {}
void OnPrimary(void *, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *) {}

const zwlr_data_control_device_v1_listener kDeviceEvents = {OnDataOffer, OnSelection, OnFinished,
                                                            OnPrimary};

int Usage() {
  std::fputs("usage: wayland_test_owner serve FILE TYPE DELAY_MS SECONDS [NEWER_TEXT]\n"
             "       wayland_test_owner hold SECONDS\n"
             "       wayland_test_owner flood|stall FILE TYPE SECONDS\n"
             "       wayland_test_owner empty-first EMPTY_TYPE FILE TYPE SECONDS\n",
             stderr);
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  Owner owner;
  int seconds = 0;
  // A paster that went away is no reason to give up the copy.
  signal(SIGPIPE, SIG_IGN);
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve" && (argc == 6 || argc == 7)) {
    std::ifstream in(argv[2], std::ios::binary);
    owner.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    owner.type = argv[3];
    owner.delayMs = std::atoi(argv[4]);
    seconds = std::atoi(argv[5]);
    if (argc == 7)
      owner.newerText = argv[6];
    if (!in && !in.eof())
      return Usage();
  } else if ((mode == "flood" || mode == "stall") && argc == 5) {
    std::ifstream in(argv[2], std::ios::binary);
    owner.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    owner.type = argv[3];
    seconds = std::atoi(argv[4]);
    owner.flood = mode == "flood";
    owner.stall = mode == "stall";
    if (!in && !in.eof())
      return Usage();
  } else if (mode == "empty-first" && argc == 6) {
    owner.emptyType = argv[2];
    std::ifstream in(argv[3], std::ios::binary);
    owner.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    owner.type = argv[4];
    seconds = std::atoi(argv[5]);
    if (!in && !in.eof())
      return Usage();
  } else if (mode == "hold" && argc == 3) {
    owner.hold = true;
    owner.type = "image/png";
    seconds = std::atoi(argv[2]);
  } else {
    return Usage();
  }

  wl_display *display = wl_display_connect(nullptr);
  if (display == nullptr)
    return 1;
  wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryEvents, &owner);
  wl_display_roundtrip(display);
  if (owner.seat == nullptr || owner.manager == nullptr) {
    std::fputs("wayland_test_owner: no seat or no wlr data control\n", stderr);
    return 1;
  }
  owner.device = zwlr_data_control_manager_v1_get_data_device(owner.manager, owner.seat);
  zwlr_data_control_device_v1_add_listener(owner.device, &kDeviceEvents, &owner);
  zwlr_data_control_source_v1 *source =
      zwlr_data_control_manager_v1_create_data_source(owner.manager);
  zwlr_data_control_source_v1_add_listener(source, &kFileSourceEvents, &owner);
  if (!owner.emptyType.empty())
    zwlr_data_control_source_v1_offer(source, owner.emptyType.c_str());
  zwlr_data_control_source_v1_offer(source, owner.type.c_str());
  zwlr_data_control_device_v1_set_selection(owner.device, source);
  owner.liveSources = 1;
  wl_display_roundtrip(display);
  std::printf("ready\n");
  std::fflush(stdout);

  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (owner.liveSources > 0 && std::chrono::steady_clock::now() < end) {
    wl_display_flush(display);
    pollfd connection = {wl_display_get_fd(display), POLLIN, 0};
    if (poll(&connection, 1, 100) > 0 && wl_display_dispatch(display) < 0)
      return 1;
    wl_display_dispatch_pending(display);
  }
  for (int fd : owner.heldPipes)
    close(fd);
  wl_display_disconnect(display);
  return 0;
}
