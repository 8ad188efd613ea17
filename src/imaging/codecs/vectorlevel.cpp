/*
 * Picks the vector code a pixel loop runs. The processor's widest level comes from feature checks
 * made once per process, and Current caps it by the atomic limit that Limit sets.
 */
#include "imaging/codecs/vectorlevel.h"

#include <algorithm>

namespace {

int ProcessorLevel(bool needsVbmi)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    static const bool vbmi = __builtin_cpu_supports("avx512vbmi");
    static const bool avx2 = __builtin_cpu_supports("avx2");
    // Without VBMI, AVX-512 counts only for loops that do not ask for it.
    if (avx512 && (vbmi || !needsVbmi))
        return VectorChoice::Avx512;
    return avx2 ? VectorChoice::Avx2 : VectorChoice::Plain;
#else
    (void)needsVbmi;
    return VectorChoice::Plain;
#endif
}

} // namespace

int VectorChoice::Current() const
{
    return std::min(m_limit.load(std::memory_order_relaxed), ProcessorLevel(m_needsVbmi));
}
