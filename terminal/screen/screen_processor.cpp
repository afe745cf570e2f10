/*
 * Default sink: received bytes, local text and mode changes are dropped, and link events are
 * answered with 0.
 */
#include "terminal/screen/screen_processor.h"

void IDvScreenProcessor::OnReceive(const char*, int) {}
void IDvScreenProcessor::ShowLocalText(const char*, int, unsigned) {}
void IDvScreenProcessor::SetModeBits(unsigned, bool) {}
int IDvScreenProcessor::OnLinkEvent(int, LPARAM, bool) {
    return 0;
}
IDvScreenProcessor::~IDvScreenProcessor() = default;
