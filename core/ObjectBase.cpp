/*
 * Defines the shared live-object counter, constant-initialized before any load-time constructor
 * runs.
 */
#include "core/ObjectBase.h"

std::atomic<int32_t> DLLDependentObject::m_nInstanceCount{0};
