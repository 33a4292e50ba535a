#include <tovra/engine/core/Log.h>

int main()
{
    Tovra::Engine::Log::Info("tovra demo");
    return 0;
}
