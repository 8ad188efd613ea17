/*
 * Keeps each thread's own last imaging error code, read and set through two functions.
 */
#include "imaging/codecs/imglib.h"

namespace {

thread_local int t_lastError = IMG_NO_ERROR;

} // namespace

int ImgLastError()
{
    return t_lastError;
}

void ImgSetLastError(int code)
{
    t_lastError = code;
}
