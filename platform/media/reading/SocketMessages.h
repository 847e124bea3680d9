#pragma once
// Messages between a program and its reading processes: each one whole on
// a sequenced-packet socket, with the descriptors it hands over.
#include <sys/socket.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace media {

// Sends `size` bytes as one message with `handed` (negative ones left out);
// false once the other end is gone.
bool SendMessage(int socket, const void* data, size_t size, std::initializer_list<int> handed = {});

// The descriptors `message` (received) carried, in order.
std::vector<int> HandedDescriptors(msghdr& message);

}  // namespace media
