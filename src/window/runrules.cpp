#include "runrules.h"

int progressFor(int index, int count)
{
    if (count <= 0)
        return 1;
    const int value = int(double(index) / double(count) * 100.0);
    return value == 0 ? 1 : value;
}
