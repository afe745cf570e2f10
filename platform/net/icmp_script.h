// Scripting of ICMP echo (platform/icmp.h) for tests: answers for the next echo requests in
// place of the network, a system that allows no ICMP socket, and a record of every request.
// The code under test sees the script only through the real calls.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/icmp.h"

namespace platform::icmp_script {

struct Answer {
    ULONG status = IP_SUCCESS;  // the reply's status
    DWORD error = 0;            // nonzero: the call fails with this error and gives no reply
    ULONG roundTripMs = 0;
    BYTE ttl = 64;
    IPAddr from = 0;  // who answers (network order); 0: the destination
    // The call blocks until its handle is closed, then fails as an echo cut off by the close.
    bool untilClosed = false;
};

// Back to the network, with empty queues and records.
void Reset();
// The next echo request takes this answer (in the order queued); with the queue empty, requests
// go to the network.
void Queue(const Answer& answer);
// While set, IcmpCreateFile fails as on a system that allows neither ICMP socket kind.
void RefuseHandles(bool refuse);

struct Request {
    IPAddr destination = 0;
    BYTE ttl = 0;  // 0 without IP options
    WORD size = 0;
    DWORD timeout = 0;
};
// Every echo request since the last Reset, scripted or not.
std::vector<Request> Requests();
// ICMP handles open now.
size_t OpenHandles();

}  // namespace platform::icmp_script
