#include "AudioDevice/QelAudioEndpointNotifications.h"

#include "AudioDevice/Private/QelAudioDeviceLog.h"

#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

#define ENDPOINT_NOTIFICATION_LOG(level, ...) \
  QEL_AUDIODEVICE_LOG((level), QEL_AUDIODEVICELOG_DeviceManager, __VA_ARGS__)

CMMNotificationClient* CMMNotificationClientCreate(void (*callback)(void*), void* context, QelAllocator* allocator) {
  auto* client = static_cast<CMMNotificationClient*>(QelAllocatorAllocate(allocator, sizeof(CMMNotificationClient)));
  if (client == nullptr) return nullptr;
  client->referenceCount = 1;
  client->released = nullptr;
  client->callback = callback;
  client->context = context;
  client->allocator = allocator;
  return client;
}

QelUint CMMNotificationClientAddRef(CMMNotificationClient* client) {
  return static_cast<QelUint>(__atomic_add_fetch(&client->referenceCount, 1, __ATOMIC_SEQ_CST));
}

QelUint CMMNotificationClientRelease(CMMNotificationClient* client) {
  const QelInt count = __atomic_sub_fetch(&client->referenceCount, 1, __ATOMIC_SEQ_CST);
  if (count == 0) QelAllocatorDeallocate(client->allocator, client, sizeof(CMMNotificationClient));
  return static_cast<QelUint>(count);
}

void CMMNotificationClientOnDeviceStateChanged(CMMNotificationClient* client, const char*, QelUint) {
  client->callback(client->context);
}

void CMMNotificationClientOnDeviceAdded(CMMNotificationClient* client, const char*) {
  client->callback(client->context);
}

void CMMNotificationClientOnDeviceRemoved(CMMNotificationClient* client, const char*) {
  client->callback(client->context);
}

void CMMNotificationClientOnDefaultDeviceChanged(CMMNotificationClient* client, QelBool, QelInt, const char*) {
  client->callback(client->context);
}

void CMMNotificationClientOnPropertyValueChanged(CMMNotificationClient*, const char*) {}

namespace {

// The udev watcher: one monitor and one thread, woken for stop by a pipe.
struct EndpointUdevWatcher {
  udev* context;
  udev_monitor* monitor;
  int wakePipe[2];
  CMMNotificationClient* client;
  QelThread thread;
  QelBool running;
};

EndpointUdevWatcher endpointUdevWatcher = {nullptr, nullptr, {-1, -1}, nullptr, {}, false};

QelInt EndpointUdevThread(QelThread*, void* argument) {
  auto* watcher = static_cast<EndpointUdevWatcher*>(argument);
  pollfd fds[2] = {{udev_monitor_get_fd(watcher->monitor), POLLIN, 0}, {watcher->wakePipe[0], POLLIN, 0}};
  while (__atomic_load_n(&watcher->running, __ATOMIC_ACQUIRE)) {
    if (poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) != 0) continue;
    udev_device* device = udev_monitor_receive_device(watcher->monitor);
    if (device == nullptr) continue;
    const char* action = udev_device_get_action(device);
    const char* node = udev_device_get_sysname(device);
    if (action != nullptr && std::strcmp(action, "add") == 0) {
      CMMNotificationClientOnDeviceAdded(watcher->client, node);
    } else if (action != nullptr && std::strcmp(action, "remove") == 0) {
      CMMNotificationClientOnDeviceRemoved(watcher->client, node);
    } else {
      CMMNotificationClientOnDeviceStateChanged(watcher->client, node, 0);
    }
    udev_device_unref(device);
  }
  return 0;
}

void EndpointUdevStop(void* context);

QelBool EndpointUdevStart(void* context, CMMNotificationClient* client) {
  auto* watcher = static_cast<EndpointUdevWatcher*>(context);
  watcher->client = client;
  watcher->wakePipe[0] = watcher->wakePipe[1] = -1;
  watcher->context = udev_new();
  watcher->monitor = watcher->context != nullptr ? udev_monitor_new_from_netlink(watcher->context, "udev") : nullptr;
  if (watcher->monitor == nullptr ||
      udev_monitor_filter_add_match_subsystem_devtype(watcher->monitor, "sound", nullptr) < 0 ||
      udev_monitor_enable_receiving(watcher->monitor) < 0 || pipe(watcher->wakePipe) != 0) {
    ENDPOINT_NOTIFICATION_LOG(QEL_LOGLEVEL_Error, "Unable to watch the sound devices through udev.");
    EndpointUdevStop(watcher);
    return false;
  }
  watcher->running = true;
  if (QelThreadConstruct(&watcher->thread, "QelAudioEndpointWatch", QelThreadGetNormalPriority(), 0, EndpointUdevThread,
                         watcher) == nullptr) {
    watcher->running = false;
    EndpointUdevStop(watcher);
    return false;
  }
  if (!QelThreadStart(&watcher->thread)) {
    watcher->running = false;
    QelThreadDestruct(&watcher->thread);
    EndpointUdevStop(watcher);
    return false;
  }
  return true;
}

void EndpointUdevStop(void* context) {
  auto* watcher = static_cast<EndpointUdevWatcher*>(context);
  if (__atomic_exchange_n(&watcher->running, false, __ATOMIC_ACQ_REL)) {
    const char wake = 1;
    if (write(watcher->wakePipe[1], &wake, 1) != 1) {
      ENDPOINT_NOTIFICATION_LOG(QEL_LOGLEVEL_Warning, "Unable to wake the sound device watcher.");
    }
    QelThreadDestruct(&watcher->thread);
  }
  for (int& fd : watcher->wakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (watcher->monitor != nullptr) udev_monitor_unref(watcher->monitor);
  if (watcher->context != nullptr) udev_unref(watcher->context);
  watcher->monitor = nullptr;
  watcher->context = nullptr;
}

const QelAudioEndpointNotificationSource kEndpointUdevSource = {EndpointUdevStart, EndpointUdevStop,
                                                                &endpointUdevWatcher};

}  // namespace

const QelAudioEndpointNotificationSource* QelAudioEndpointNotificationSourceGetUdev(void) {
  return &kEndpointUdevSource;
}
