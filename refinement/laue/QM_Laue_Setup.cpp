// qm_laue: the set-up report of a Laue pattern (intensity files, range,
// incident spectrum, absorption and efficiency models) with the reading of
// the flux-versus-wavelength histogram file of a fixed spectrum, and the
// clearing of the module data at the start of a run.
#include <algorithm>
#include <string>
#include <vector>

#include "laue/QM_Laue.h"
#include "io/QM_InOut.h"

namespace qm_laue {

namespace ktr = krsl_text_records;
namespace qi = quelmark_inout;
using namespace quelmark_params;

namespace {

constexpr int listing = 7;
constexpr int histogram_unit = 12;

void line(std::string_view text) { ktr::write_line(listing, text); }

// A value record of slots k0 .. k0+n-1 (6F12.5 or 4F12.5) and its codes
// (F12.2).
void values_and_codes(int p, int k0, int n) {
    std::string v, c;
    for (int k = k0; k < k0 + n; ++k) {
        v += ktr::format("(f12.5)", glb(k, p));
        c += ktr::format("(f12.2)", aglb(k, p));
    }
    line(v);
    line(c);
}

std::string left_adjusted(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a);
}

bool skipped_record(const std::string& s) {
    return s.empty() || s[0] == '!' || s.rfind("XY", 0) == 0 || s.rfind("TIT", 0) == 0;
}

[[noreturn]] void histogram_failure(const std::string& file, int line_no, const std::string& what) {
    ktr::close_unit(histogram_unit);
    const std::string where = line_no > 0 ? ktr::format("(3a,i0,2a)", " => ", file, ", line ", line_no, ": ", what)
                                          : ktr::format("(4a)", " => ", file, ": ", what);
    line(where);
    qi::stop_cond(where, 1);
    std::exit(1); // stop_cond with flag 1 does not return
}

// The histogram file of pattern p into wave(., p) and bk(., p): records
// that begin with "!", "XY" or "TIT" (or are blank) are passed over, every
// other record gives a wavelength and a flux.  A record that does not read,
// wavelengths that do not increase, more points than the pattern's
// background array holds or fewer than two points stop the run naming the
// file and the line.
void read_histogram(int p) {
    const std::string file(laue_histogram(p).trimmed());
    if (ktr::open_unit(histogram_unit, file, "old", "rewind", "formatted", "read") != 0)
        histogram_failure(file, 0, "the flux-versus-wavelength histogram file cannot be opened");
    std::vector<float> w, f;
    std::string rec;
    int n_line = 0;
    for (;;) {
        const int st = ktr::read_line(histogram_unit, rec);
        if (st != 0) break;
        ++n_line;
        const std::string s = left_adjusted(rec);
        if (skipped_record(s)) continue;
        float x = 0.0f, y = 0.0f;
        if (ktr::read_free(s, x, y) != 0)
            histogram_failure(file, n_line, "this record of the histogram does not read as a wavelength and a flux");
        if (!w.empty() && !(x > w.back()))
            histogram_failure(file, n_line, "the wavelengths of the histogram must increase");
        w.push_back(x);
        f.push_back(y);
    }
    ktr::close_unit(histogram_unit);
    const int n = static_cast<int>(w.size());
    if (n < 2) histogram_failure(file, n_line, "the histogram holds fewer than two points");
    // The slots of bk from MaxPOINT - MaxREFLX + 1 on hold the magnetic F^2
    // of the reflections: the fluxes stay below them.
    const int room = bk.allocated() ? std::max(0, std::min(static_cast<int>(bk.ubound(1)), maxpoint - maxreflx)) : 0;
    if (n > room)
        histogram_failure(file, n_line,
                          ktr::format("(a,i0,a,i0,a)", "the histogram holds ", n, " points, more than the ", room,
                                      " below the reflections' slots of the run (MaxPOINT - MaxREFLX)"));
    // wave: sized by the largest histogram of the run, the columns of the
    // patterns read before kept.
    if (!wave.allocated() || wave.ubound(1) < n) {
        array2<float> keep{"wave_kept"};
        long have = 0;
        if (wave.allocated()) {
            have = wave.ubound(1);
            keep.allocate(1, have, 1, NPATT);
            for (int j = 1; j <= NPATT; ++j)
                for (long i = 1; i <= have; ++i) keep(i, j) = wave(i, j);
        }
        wave.deallocate();
        wave.allocate(1, n, 1, NPATT);
        for (int j = 1; j <= NPATT; ++j)
            for (long i = 1; i <= have; ++i) wave(i, j) = keep(i, j);
    }
    for (int i = 1; i <= n; ++i) {
        wave(i, p) = w[i - 1];
        bk(i, p) = f[i - 1];
    }
    npoint_h(p) = n;
    lambda_min(p) = wave(1, p);
    lambda_max(p) = wave(n, p);
    lambda_norm(p) = 0.5f * (lambda_min(p) + lambda_max(p));
    line("");
    line(" => Modelling of incident spectrum with FIXED Histogram");
    line("    The histogram is stored in file: " + file);
    ktr::write_fmt(listing, "(a,i5,a,f10.5,a,f10.5,a)", "    It contains ", npoint_h(p), " points between Lambda_min =",
                   lambda_min(p), " and lambda_max =", lambda_max(p), " angstroms");
}

} // namespace

void start_laue_run() {
    read_lfiles.fill(false);
    n_ind_ref.fill(0);
    l_column.fill(0);
    l_nph = 0;
    l_nmax = 0;
    i_dim = 0;
    for (auto* a : {&l_sintl, &stf}) a->deallocate();
    l_hkl.deallocate();
    l_ihkl.deallocate();
    l_meas.deallocate();
    for (auto* a : {&d_wave, &d_flux, &d_eff, &d_ext, &d_abs}) a->deallocate();
    d_ihkl.deallocate();
    wave.deallocate();
    wavelength_histogram = wavelength_histogram_type{};
    n_assigned = 0;
    n_unassigned = 0;
}

std::string histogram_file_name(int p) { return std::string(laue_histogram(p).trimmed()); }
void set_histogram_file_name(int p, std::string_view name) { laue_histogram(p) = name; }

void laue_setup_report(int p) {
    line("");
    ktr::write_fmt(listing, "(a,i4)", " => Number of Integrated intensity files to be read: ", n_lsets(p));
    for (int k = 1; k <= n_lsets(p); ++k)
        ktr::write_fmt(listing, "(a,i4,2a)", "      -> File #", k, ":", std::string(laue_files(k, p).trimmed()));
    line("");
    ktr::write_fmt(listing, "(a,2f9.5,a)",
                   " => Calculated intensities to be generated in the sinTheta/Lambda range: ", thmin(p), thmax(p),
                   " reciprocal angstroms");
    ktr::write_fmt(listing, "(a,f9.5,a)", " => The width for indexing is Delta(sinTheta/Lambda): ", delta_sintl(p),
                   " reciprocal angstroms");
    const int kind = n_lambd(p);
    if (kind == 0) {
        line("");
        line(" => Incident spectrum assumed to be constant and equal to 1.0 for all wavelegths");
    } else if (kind == 1) {
        line("");
        line(" => Modelling of incident spectrum with exponential of Chebychev polynomials");
        line("           Lambda_min          Lambda_max         Lambda_norm  (in angstroms)");
        ktr::write_fmt(listing, "(3f20.5)", lambda_min(p), lambda_max(p), lambda_norm(p));
        line(" -> Chebychev coefficients and refinement codes:  ");
        for (int r = 0; r < 10; ++r) values_and_codes(p, 41 + 6 * r, 6);
    } else if (kind == 2) {
        read_histogram(p);
    } else {
        line("");
        line("=> Histogram coefficients for interpolating the incident spectrum ");
        line("    Wavelength       Flux             Code ");
        for (int j = 1; j <= kind; ++j)
            ktr::write_fmt(listing, "(2f15.5,f15.2)", pos(j, p), glb(40 + j, p), aglb(40 + j, p));
        lambda_min(p) = pos(1, p);
        lambda_max(p) = pos(kind, p);
        lambda_norm(p) = 0.5f * (lambda_min(p) + lambda_max(p));
    }
    if (n_labs(p) == 0) {
        line("");
        line(" => No absorption correction (Transmission factor A=1)");
    } else if (n_labs(p) == 1) {
        line("!");
        line(" => Coefficients for modelling the absorption correction");
        line(" -> A, B, C, D coefficients (exponential) and codes");
        values_and_codes(p, 13, 4);
        line(" -> Absorption Chebychev coefficients for horizontal variable ");
        values_and_codes(p, 17, 6);
        values_and_codes(p, 23, 6);
        line(" -> Absorption Chebychev coefficients for vertical variable ");
        values_and_codes(p, 29, 6);
        values_and_codes(p, 35, 6);
        line("");
    } else if (n_labs(p) == 2) {
        line("");
        line(" =>  Absorption Coefficients for pseudo-spherical correction ");
        values_and_codes(p, 13, 6);
    }
    if (n_leff(p) == 0) {
        line("");
        line(" => No Efficiency correction (just use 1/cos(Nu))");
    } else if (n_leff(p) == 1) {
        line("");
        line(" => Detector Efficiency correction coefficients and codes");
        if (jobtyp(p) == 0 || jobtyp(p) == 2) line(" -> The First coefficient is the synchrotron polarisation: rho ");
        values_and_codes(p, 1, 6);
        values_and_codes(p, 7, 6);
    }
}

} // namespace qm_laue
