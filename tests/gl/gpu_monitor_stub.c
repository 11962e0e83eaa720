/* Stands in for the GPU monitor in tests: creates the monitor's queue, owned by the caller. */
#include <sys/ipc.h>
#include <sys/msg.h>

int main(void) { return msgget(0x3A9DCADF, IPC_CREAT | 0600) < 0 ? 1 : 0; }
