// Critical sections: recursive locks that the owning thread may enter again.
#include "platform/kernel.h"

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    section->mutex = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    delete section->mutex;
    section->mutex = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    section->mutex->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    section->mutex->unlock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    return section->mutex->try_lock() ? TRUE : FALSE;
}
