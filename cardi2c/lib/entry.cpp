// The library's exported entries, over the process's one Library.
#include "cardi2c.h"
#include "cardi2c_admin.h"
#include "library.h"

using cardi2c::Library;

extern "C" {

int I2CACCESS(BusRequest* request) {
    if (request == nullptr) {
        return CARDI2C_STATUS_BAD_REQUEST;
    }
    request->Status = Library::Instance().Access(*request);
    return request->Status;
}

SharedBlock* TORVA_GETSHAREDPTR(void) {
    return Library::Instance().Block();
}

int CARDI2C_RULECAPACITY(void) {
    return CARDI2C_RULE_CAPACITY;
}

int cardi2c_inject_failure(uint16_t status, uint32_t count) {
    return Library::Instance().InjectFailure(status, count) ? 0 : -1;
}

int cardi2c_reset(void) {
    return Library::Instance().Reset() ? 0 : -1;
}

int cardi2c_poke(uint8_t reg, uint8_t value) {
    return Library::Instance().Poke(reg, value) ? 0 : -1;
}

int cardi2c_apply_rules(void) {
    return Library::Instance().ApplyPersistentRules();
}

const char* cardi2c_shared_name(void) {
    return Library::Instance().SharedName().c_str();
}

const char* cardi2c_bus_name(void) {
    return Library::Instance().BusName().c_str();
}

}  // extern "C"
