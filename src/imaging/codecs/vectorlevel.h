#pragma once

#include <atomic>

// Which vector code a pixel loop runs: the widest the processor has, lowered by a limit so that
// tests run every level on one machine.
class VectorChoice
{
public:
    enum Level { Plain = 0, Avx2 = 1, Avx512 = 2 };

    // Avx512 asks for AVX-512 F and BW, and VBMI too when needsVbmi.
    explicit VectorChoice(bool needsVbmi) : m_needsVbmi(needsVbmi) { }

    int Current() const;
    void Limit(int level) { m_limit.store(level < Plain ? Plain : level > Avx512 ? Avx512 : level); }

private:
    const bool m_needsVbmi;
    std::atomic<int> m_limit {Avx512};
};
