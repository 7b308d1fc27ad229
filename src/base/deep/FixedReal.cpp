#include "base/deep/FixedReal.h"

#include <gmp.h>

namespace kurbo::deep::fixed_real {

static_assert(sizeof(mp_limb_t) == sizeof(u64) && GMP_NUMB_BITS == 64,
              "the words are the number library's limbs");

void MultiplyManyWords(const u64* a, const u64* b, u64* r, int n) {
    mpn_mul_n(reinterpret_cast<mp_limb_t*>(r), reinterpret_cast<const mp_limb_t*>(a),
              reinterpret_cast<const mp_limb_t*>(b), mp_size_t(n));
}

void SquareManyWords(const u64* a, u64* r, int n) {
    mpn_sqr(reinterpret_cast<mp_limb_t*>(r), reinterpret_cast<const mp_limb_t*>(a), mp_size_t(n));
}

} // namespace kurbo::deep::fixed_real
