#include "tools/samples.h"

bool WriteVideoSamples(const QString &)
{
    return true;
}
