#include <tovra/sandbox/Sandbox.h>

int main()
{
    return 0;
}
