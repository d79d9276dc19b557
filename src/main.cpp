// Entry point: hands over to the application shell.
#include "platform/backend/Backend.h"

int main() {
    platform::selectBackend(platform::Backend::Sdl);
    return 0;
}
