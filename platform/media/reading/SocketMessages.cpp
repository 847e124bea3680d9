/*
 * Sends one message with up to four descriptors attached, and collects the descriptors that a
 * received message carries.
 */
#include "reading/SocketMessages.h"

#include <cerrno>
#include <cstring>

namespace media {

namespace {
constexpr size_t kMostHanded = 4;
}  // namespace

bool SendMessage(int socket, const void* data, size_t size, std::initializer_list<int> handed) {
  int fds[kMostHanded];
  size_t count = 0;
  // Negative descriptors are skipped and any past the fourth are dropped, so {-1} sends none.
  for (const int fd : handed)
    if (fd >= 0 && count < kMostHanded) fds[count++] = fd;
  iovec part{const_cast<void*>(data), size};
  alignas(cmsghdr) char control[CMSG_SPACE(kMostHanded * sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  if (count > 0) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(count * sizeof(int));
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(count * sizeof(int));
    std::memcpy(CMSG_DATA(c), fds, count * sizeof(int));
  }
  for (;;) {
    // MSG_NOSIGNAL turns a closed peer into a false return instead of SIGPIPE; only an interrupted
    // call is retried.
    if (::sendmsg(socket, &message, MSG_NOSIGNAL) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

std::vector<int> HandedDescriptors(msghdr& message) {
  std::vector<int> handed;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // The count is the data length past the header: two 4-byte descriptors give CMSG_LEN(8), so 8
    // / 4 = 2.
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      handed.push_back(fd);
    }
  }
  return handed;
}

}  // namespace media
