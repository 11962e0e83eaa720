// The preference files. Until the store lands, nothing is found and nothing is written.
#include "services/ProductServices.h"

bool CProductServices::GetRegistryKey(const char*, const char*, char*, int) { return false; }

bool CProductServices::SetRegistryKey(const char*, const char*, const char*) { return false; }
