// quelmark_params: the run-time sized arrays and their allocation.
//
// The allocation table below is the order of allocation; each row names the
// array as the failure report prints it.  P = maxparam, O = maxoverl,
// R = maxreflx, N = maxpoint, T = n_patt, each taken as max(0, value).
#include <algorithm>
#include <new>
#include <stdexcept>

#include "model/QM_Globals.h"

namespace quelmark_params {

namespace {

long P() { return std::max(0, maxparam); }
long O() { return std::max(0, maxoverl); }
long R() { return std::max(0, maxreflx); }
long N() { return std::max(0, maxpoint); }
long T() { return std::max(0, n_patt); }

// True when an array of these extents and element size stays within
// MAX_ARRAY_BYTES (so that an absurd extent product is refused before the
// system is asked for it).
bool within_limit(std::size_t element, std::initializer_list<long> extents) {
    std::int64_t bytes = static_cast<std::int64_t>(element);
    for (long e : extents) {
        if (e == 0) return true;
        if (bytes > MAX_ARRAY_BYTES / e) return false;
        bytes *= e;
    }
    return bytes <= MAX_ARRAY_BYTES;
}

// Runs an allocation; false when the memory cannot be had.
template <class F>
bool guarded(F&& allocate) {
    try {
        allocate();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

template <class T>
bool alloc(array1<T>& a, long lo, long hi) {
    return within_limit(sizeof(T), {hi - lo + 1}) && guarded([&] { a.allocate(lo, hi); });
}
template <class T>
bool alloc(array2<T>& a, long n1, long n2) {
    return within_limit(sizeof(T), {n1, n2}) && guarded([&] { a.allocate(1, n1, 1, n2); });
}
// An array only some runs use (those that read reflection lists, Laue
// data): its elements are made at its first use.
template <class T>
bool alloc_on_use(array2<T>& a, long n1, long n2) {
    return within_limit(sizeof(T), {n1, n2}) && guarded([&] { a.allocate_on_use(1, n1, 1, n2); });
}
template <class T>
bool alloc(array3<T>& a, long n1, long n2, long n3) {
    return within_limit(sizeof(T), {n1, n2, n3}) && guarded([&] { a.allocate(1, n1, 1, n2, 1, n3); });
}

template <auto& A>
std::int64_t bytes_of() {
    return A.allocated() ? static_cast<std::int64_t>(A.size()) * static_cast<std::int64_t>(sizeof(*A.data())) : 0;
}
template <auto& A>
bool allocated_of() { return A.allocated(); }
template <auto& A>
void release_of() { A.deallocate(); }

struct alloc_row {
    const char* alloc_name; // printed when the allocation fails
    const char* free_name;  // printed when the freeing fails
    bool (*allocate)();
    bool (*allocated)();
    void (*release)();
    std::int64_t (*bytes)();
};

template <auto& A>
constexpr alloc_row row(const char* an, const char* fn, bool (*allocate)()) {
    return {an, fn, allocate, allocated_of<A>, release_of<A>, bytes_of<A>};
}

const alloc_row table[] = {
    row<nampar>("NAMPAR", "NAMPAR", [] { return alloc(nampar, 0, P()); }),
    row<ili>("ILI", "ILI", [] { return alloc(ili, 1, P()); }),
    row<numpar>("NUMPAR", "NUMPAR", [] { return alloc(numpar, 1, P()); }),
    row<jpout>("JPOUT", "JPOUT", [] { return alloc(jpout, 1, P()); }),
    row<iana>("IANA", "IANA", [] { return alloc(iana, 1, P()); }),
    row<jplim>("JPLIM", "JPLIM", [] { return alloc(jplim, 1, P()); }),
    row<shf>("SHF", "SHF", [] { return alloc(shf, 1, P()); }),
    row<vlim1>("VLIM1", "VLM1", [] { return alloc(vlim1, 1, P()); }),
    row<vlim2>("VLIM2", "VLM2", [] { return alloc(vlim2, 1, P()); }),
    row<vl_ch>("VL_Ch", "VL_ch", [] { return alloc(vl_ch, 1, P()); }),
    // deriv is one a thread (no constant address): its row by hand.
    {"DERIV", "DERIV", [] { return alloc(deriv, 1, P()); }, [] { return deriv.allocated(); },
     [] { deriv.deallocate(); },
     [] { return deriv.allocated() ? deriv.size() * static_cast<std::int64_t>(sizeof(float)) : std::int64_t{0}; }},
    row<vx>("VX", "VX", [] { return alloc(vx, 1, P()); }),
    row<dvx>("DVX", "DVX", [] { return alloc(dvx, 1, P()); }),
    row<valx>("VALX", "VALX", [] { return alloc(valx, 0, P()); }),
    row<svalx>("SVALX", "SVALX", [] { return alloc(svalx, 0, P()); }),
    row<rjac>("RJAC", "RJAC", [] { return alloc(rjac, P(), P()); }),
    row<tann>("TANN", "TANN", [] { return alloc(tann, 1, O()); }),
    row<tann2>("TANN2", "TANN2", [] { return alloc(tann2, 1, O()); }),
    row<hss>("HSS", "HSS", [] { return alloc(hss, 1, O()); }),
    row<dersto>("DERSTO", "DERSTO", [] { return alloc(dersto, O(), P()); }),
    row<soluc>("SOLUC", "SOLUC", [] { return alloc(soluc, P(), NSOL); }),
    row<spec_ref>("SPEC_REF", "spec_ref", [] { return alloc(spec_ref, R(), T()); }),
    row<irefs>("IREFS", "IREFS", [] { return alloc(irefs, R(), T()); }),
    row<extrasxinfo>("extraSXinfo", "extraSXinfo", [] { return alloc_on_use(extrasxinfo, R(), T()); }),
    // Every record starts as false, 0.2, 0, 0, 0, 0, 1/3 (the type's defaults).
    row<wght>("WGHT", "WGHT", [] { return alloc(wght, 1, T()); }),
    row<mlt>("MLT", "MLT", [] { return alloc(mlt, R(), T()); }),
    row<icod>("ICOD", "ICOD", [] { return alloc(icod, R(), T()); }),
    row<ihkl>("IHKL", "IHKL", [] { return alloc(ihkl, R(), T()); }),
    row<code_ph>("Code_ph", "code_ph", [] { return alloc_on_use(code_ph, R(), NPATT); }),
    row<ff>("FF", "FF", [] { return alloc(ff, R(), T()); }),
    row<phasen>("FHASEN", "PHASEN", [] { return alloc(phasen, R(), T()); }),
    row<halfl>("HALFL", "HALFL", [] { return alloc(halfl, R(), T()); }),
    row<halfg>("HALFG", "HALFG", [] { return alloc(halfg, R(), T()); }),
    row<gam>("GAM", "GAM", [] { return alloc(gam, R(), T()); }),
    row<ggi>("GGI", "GGI", [] { return alloc(ggi, R(), T()); }),
    row<cci>("CCI", "CCI", [] { return alloc(cci, R(), T()); }),
    row<alfi>("ALFI", "ALFI", [] { return alloc(alfi, R(), T()); }),
    // Zero after the allocation; the start values do not touch it.
    row<aux_arr>("Aux_Arr", "Aux_Arr", [] { return alloc(aux_arr, 4, R(), T()); }),
    row<beti>("BETI", "BETI", [] { return alloc(beti, R(), T()); }),
    row<sl_i>("SL_I", "SL_I", [] { return alloc(sl_i, R(), T()); }),
    row<dl_i>("DL_I", "DL_I", [] { return alloc(dl_i, R(), T()); }),
    row<asfa>("ASFA", "ASFA", [] { return alloc(asfa, R(), T()); }),
    row<bsfa>("BSFA", "BSFA", [] { return alloc(bsfa, R(), T()); }),
    row<fobs>("FOBS", "FOBS", [] { return alloc(fobs, R(), T()); }),
    row<sigm>("SIGM", "SIGM", [] { return alloc(sigm, R(), T()); }),
    row<corr>("CORR", "CORR", [] { return alloc(corr, R(), T()); }),
    row<lp_mult>("LP_MULT", "LP_MULT", [] { return alloc(lp_mult, R(), T()); }),
    row<refs>("REFS", "REFS", [] { return alloc(refs, R(), 6, T()); }),
    row<mhv>("Mhv", "Mhv", [] { return alloc(mhv, 3, R(), T()); }),
    row<txv>("TXV", "TXV", [] { return alloc(txv, N(), T()); }),
    row<y>("Y", "Y", [] { return alloc(y, N(), T()); }),
    row<var>("VAR", "VAR", [] { return alloc(var, N(), std::max(T(), 2L)); }),
    row<yc>("YC", "YC", [] { return alloc(yc, N(), T()); }),
    row<bk>("BK", "BK", [] { return alloc(bk, N(), T()); }),
    row<kr>("KR", "KR", [] { return alloc(kr, N(), T()); }),
    row<iww>("IWW", "IWW", [] { return alloc(iww, N(), T()); }),
};
// The weighting records are freed last.
int wght_row() {
    const int n = static_cast<int>(std::size(table));
    for (int k = 0; k < n; ++k)
        if (table[k].release == release_of<wght>) return k;
    return n;
}

void release_row(const alloc_row& r) {
    if (!r.allocated()) return;
    memo -= r.bytes();
    r.release();
}

// Sets the error pair of a failed allocation; false for the caller to return.
bool allocation_failed(std::string_view name) {
    alloc_failed = true;
    alloc_failed_name = std::string(name);
    return false;
}

} // namespace

bool allocate_arrays() {
    for (const alloc_row& r : table) {
        release_row(r);
        if (!r.allocate()) return allocation_failed(r.alloc_name);
        memo += r.bytes();
    }
    arrays_allocated = true;
    return true;
}

void deallocate_all() {
    // Rows in order, the weighting records last.  Freeing memory cannot fail
    // here, so the " => Error deallocating" report of a failed freeing never
    // arises.
    const int n = static_cast<int>(std::size(table));
    const int last = wght_row();
    for (int k = 0; k < n; ++k)
        if (k != last) release_row(table[k]);
    if (last < n) release_row(table[last]);
    arrays_allocated = false;
}

bool reallocate_y() {
    if (y.allocated()) {
        memo -= bytes_of<y>();
        y.deallocate();
    }
    if (!alloc(y, N(), std::max(T(), 2L))) return allocation_failed("Y_SimAnneal");
    memo += bytes_of<y>();
    return true;
}

} // namespace quelmark_params
