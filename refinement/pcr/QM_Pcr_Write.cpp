// read_pcr_mod, the writing side: the records of the control file (the
// record builder), the frame of the file (target, layout, the header,
// job, file-name and output-flag records, the order of the blocks, the
// pattern to plot), its safe saving, and the names of the next data files
// of a sequential multi-pattern run.
#include "pcr/QM_Pcr_Write.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/KRSL_Platform.h"
#include "codes/QM_Codes.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr_Sections.h"
#include "pcr/QM_Pcr_Write_Blocks.h"
#include "io/QM_InOut_Outputs.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace qi = quelmark_inout;
using namespace quelmark_params;

// ---- the record builder ----------------------------------------------------------------------

pcr_record& pcr_record::a(std::string_view text) {
    fields_.push_back({kind::text, "A", texts_.size()});
    texts_.emplace_back(text);
    return *this;
}
pcr_record& pcr_record::a(std::string_view text, int w) {
    fields_.push_back({kind::text, "A" + i0(w), texts_.size()});
    texts_.emplace_back(text);
    return *this;
}
pcr_record& pcr_record::t(std::string_view text) { return a(ktr::trim(text)); }
pcr_record& pcr_record::x(int n) {
    if (n > 0) fields_.push_back({kind::control, i0(n) + "X"});
    return *this;
}
pcr_record& pcr_record::slash() {
    fields_.push_back({kind::control, "/"});
    return *this;
}

// A numeric field: its descriptor, or the shortest form after a blank when
// its value does not fit; a blank in front of a full field that follows
// another number.
void pcr_record::number(std::string descriptor, std::string_view shortest, const std::string& alone, bool finite,
                        bool real, std::size_t index) {
    if (!finite && out_->refused.empty())
        out_->refused = "the value " + ktr::trim(ktr::adjustl(alone)) + " (field " + i0(static_cast<int>(fields_.size()) + 1) +
                        " of the " + (out_->context.empty() ? std::string("record") : out_->context) +
                        ") is not a number that the file can hold";
    const bool after_number = !fields_.empty() && fields_.back().k == kind::number;
    if (finite && alone.find('*') != std::string::npos) {
        fields_.push_back({kind::control, "1X"});
        descriptor = std::string(shortest);
    } else if (after_number && !alone.empty() && alone.front() != ' ') {
        fields_.push_back({kind::control, "1X"});
    }
    fields_.push_back({kind::number, std::move(descriptor), index, real});
}

pcr_record& pcr_record::i(int v, int w) {
    const std::string d = "I" + i0(w);
    number(d, "I0", ktr::format("(" + d + ")", v), true, false, ints_.size());
    ints_.push_back(v);
    return *this;
}
pcr_record& pcr_record::f(float v, int w, int d) {
    const std::string desc = "F" + i0(w) + "." + i0(d);
    number(desc, "F0." + i0(d), ktr::format("(" + desc + ")", v), std::isfinite(v), true, reals_.size());
    reals_.push_back(v);
    return *this;
}
pcr_record& pcr_record::g(float v, int w, int d) {
    const std::string desc = "G" + i0(w) + "." + i0(d);
    number(desc, "G0." + i0(d), ktr::format("(" + desc + ")", v), std::isfinite(v), true, reals_.size());
    reals_.push_back(v);
    return *this;
}
pcr_record& pcr_record::tag(int pattern) { return a("  !-> Patt#:").i(pattern, 2); }
pcr_record& pcr_record::is(std::initializer_list<int> v, int w) {
    for (int k : v) i(k, w);
    return *this;
}
pcr_record& pcr_record::fs(std::initializer_list<float> v, int w, int d) {
    for (float k : v) f(k, w, d);
    return *this;
}

std::string pcr_record::format() const {
    std::string fmt = "(";
    for (std::size_t k = 0; k < fields_.size(); ++k) {
        if (k) fmt += ',';
        fmt += fields_[k].descriptor;
    }
    return fmt + ")";
}

void pcr_record::end() {
    std::vector<ktr::out_item> items;
    for (const field& fd : fields_) {
        if (fd.k == kind::text) items.push_back(ktr::detail::out_of(texts_[fd.index]));
        else if (fd.k == kind::number)
            items.push_back(fd.real ? ktr::detail::out_of(reals_[fd.index]) : ktr::detail::out_of(ints_[fd.index]));
    }
    std::vector<std::string> recs;
    if (ktr::format_records(format(), items, recs) != 0 && out_->refused.empty())
        out_->refused = "the " + out_->context + " cannot be formatted (" + format() + ")";
    if (items.empty() && recs.empty()) recs.emplace_back();
    for (std::string& r : recs) out_->records.push_back(std::move(r));
}

std::string pcr_text::joined() const {
    std::string s;
    for (const std::string& r : records) s += r + "\n";
    return s;
}

float file_code(float code, int number) {
    return code_splitted ? quelmark_codes::merge_code(number, code, automatic) : code;
}

// ---- shared pieces of the blocks -------------------------------------------------------------------

bool single_layout() {
    return n_patt == 1 && s_format && ktr::substr(title.view(), 1, 4) == "COMM";
}

std::string phase_rule(int iph) { return "!" + std::string(gshubnikov(iph) ? 105 : 79, '-'); }

int file_nba(int p) { return isbac(p) == -1 ? -nbckgd(p) : nbckgd(p); }

namespace {

// ---- the header records ---------------------------------------------------------------------------

// The title without the text from "TSample" on, with the sample temperature.
// A title line longer than the title's 150 characters is written whole while
// the title is the one read.
void title_records(pcr_text& out, bool single) {
    std::string t = ktr::trim(title);
    if (title_read.size() > title.view().size() && ktr::trim(title_read.substr(0, title.view().size())) == t)
        t = ktr::trim(title_read);
    if (const std::size_t at = t.find("TSample"); at != std::string::npos) t = ktr::trim(t.substr(0, at));
    out.context = "title";
    if (tsamp(1) > 0.1f)
        out.rec().a(t).a("  TSample: ").f(tsamp(1), 8, 2).a(" K").end();
    else
        out.line(t);
    if (t_chi2 > 0.0f) out.rec().a("! Current global Chi2 (Bragg contrib.) = ").g(t_chi2, 14, 4).end();
    if (single)
        out.line("! Files => DAT-file: " + qi::filedat(1).trimmed() + qi::extdat(1).trimmed() +
                 ",  PCR-file: " + qi::filenam.trimmed());
}

// Aut as the file shows it, and the count of refined parameters written:
// a profile-matching phase without its reflections in some pattern (Irf 0)
// writes Aut 0 and a count 0 (the run's count is kept).  The numbering that
// the run switched on for an excluded pattern is not written: with Aut 1
// the next run would take the VARY and FIX instructions that this one
// passed over, and refine the values of codes below 10, which Aut 0 fixes
// (the codes written carry their numbers).
void aut_and_count(int& aut, int& count) {
    aut = automatic && aut_given ? 1 : 0;
    count = maxs;
    if (aut == 0) return;
    for (int iph = 1; iph <= nphase; ++iph) {
        if (jbt(iph) != 2) continue;
        for (int p = 1; p <= n_patt; ++p)
            if (irf(iph, p) == 0) {
                aut = 0;
                count = 0;
            }
    }
}

void wght_record(pcr_text& out, int p) {
    const wght_coeff_type& w = wght(p);
    out.context = "WGHT record of pattern " + i0(p);
    out.rec().a("WGHT ").fs({w.a, w.b, w.c, w.d, w.e, w.f}, 9, 4).a(w.refine ? "  refine" : "  fixed").end();
}

int integrated_flag(int p) { return qi::cry_mphas(p) ? 2 : qi::cry_pat(p) ? 1 : 0; }

void job_records(pcr_text& out, bool single, int opt, int aut) {
    if (single) {
        out.context = "job record";
        out.line("!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut");
        out.rec()
            .is({jobtyp(1), nprof(1), nphase, file_nba(1), nexcrg(1), nscat(1), nori(1), idum, iwgt(1), ilor(1), iasg,
                 ireso(1), istep(1), nrell, icryg, ixunit(1), icorr(1), opt, aut},
                4)
            .end();
        if (iwgt(1) == 3) wght_record(out, 1);
        return;
    }
    out.context = "NPATT record";
    {
        pcr_record r = out.rec();
        r.a("NPATT  ").i(n_patt, 5).x(6);
        for (int p = 1; p <= n_patt; ++p) r.i(affpat(p), 2);
        // The record without its trailing blanks, then the comment.
        r.end();
        out.records.back() = ktr::trim(out.records.back()) + " <- Flags for patterns (1:refined, 0: excluded)";
    }
    out.context = "W_PAT record";
    {
        pcr_record r = out.rec();
        r.a("W_PAT  ");
        for (int p = 1; p <= n_patt; ++p) r.f(w_pat(p), 6, 3);
        r.end();
    }
    out.context = "global job record";
    out.line("!Nph Dum Ias Nre Cry Opt Aut");
    out.rec().is({nphase, idum, iasg, nrell, icryg, opt, aut}, 4).end();
    out.line("!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int");
    for (int p = 1; p <= n_patt; ++p) {
        out.context = "job record of pattern " + i0(p);
        out.rec()
            .is({jobtyp(p), nprof(p), file_nba(p), nexcrg(p), nscat(p), nori(p), iwgt(p), ilor(p), ireso(p), istep(p),
                 ixunit(p), icorr(p), anm(p), integrated_flag(p)},
                4)
            .tag(p)
            .end();
    }
    out.separator();
    for (int p = 1; p <= n_patt; ++p)
        if (iwgt(p) == 3) wght_record(out, p);
}

void data_file_names(pcr_text& out, bool single) {
    if (!single) {
        bool measured = false;
        for (int p = 1; p <= n_patt; ++p)
            if (jobtyp(p) < 2) measured = true;
        if (measured) {
            out.line("!File names of data(patterns) files");
            for (int p = 1; p <= n_patt; ++p)
                out.line(qi::l_sequential && qi::multi_pattern
                             ? next_sequence_file(p)
                             : qi::filedat(p).trimmed() + qi::extdat(p).trimmed());
        }
    }
    out.separator();
}

void output_flag_records(pcr_text& out, bool single) {
    for (int p = 1; p <= n_patt; ++p) {
        if (ireso(p) == 0) continue;
        out.context = "resolution-file record of pattern " + i0(p);
        out.rec().a("!  Resolution file for Pattern# ").i(p, 3).end();
        out.line(qi::fileres(p).trimmed());
    }
    // The flags of a sequential run as its control file gave them (the run
    // forced its own); a new .seq file of Rpa -3 or -5 is appended to by the
    // later runs of the sequence.
    const sequence_flags_type& g = flags_given;
    const bool given = g.kept && qi::l_sequential;
    auto flag = [&](const array1<int>& current, const std::vector<int>& as_given, int p) {
        const std::size_t k = static_cast<std::size_t>(p - 1);
        return given && k < as_given.size() ? as_given[k] : current(p);
    };
    const int jcil_w = given ? g.jcil : jcil, jsy_w = given ? g.jsy : jsy, mat_w = given ? g.mat : mat,
              nxt_w = given ? g.nxt : nxt, ishor_w = given ? g.ishor : ishor;
    const int rpa = jcil_w == -5 || jcil_w == -3 ? -2 : jcil_w;
    if (single) {
        out.context = "output-flag record";
        out.line("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana");
        out.rec()
            .is({flag(iot, g.iot, 1), flag(ipl, g.ipl, 1), flag(ipc, g.ipc, 1), mat_w, nxt_w, flag(lst1, g.lst1, 1),
                 lst2(1), flag(lst3, g.lst3, 1), nlinc, pl_prf(1), instr(1), rpa, jsy_w, flag(jlkh, g.jlkh, 1),
                 flag(jfou, g.jfou, 1), ishor_w, flag(ianaly, g.ianaly, 1)},
                4)
            .end();
        if (flag(iot, g.iot, 1) == -2) {
            out.line("!  File name (or filecode) of the *.spr file containing profile points information");
            out.line(qi::fileprof(1).view());
        }
    } else {
        out.context = "global output-flag record";
        out.line("!Mat Pcr NLI Rpa Sym Sho");
        out.rec().is({mat_w, nxt_w, nlinc, rpa, jsy_w, ishor_w}, 4).end();
        out.line("!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana");
        for (int p = 1; p <= n_patt; ++p) {
            out.context = "output-flag record of pattern " + i0(p);
            out.rec()
                .is({flag(iot, g.iot, p), flag(ipl, g.ipl, p), flag(ipc, g.ipc, p), flag(lst1, g.lst1, p), lst2(p),
                     flag(lst3, g.lst3, p), pl_prf(p), instr(p), flag(jlkh, g.jlkh, p), flag(jfou, g.jfou, p),
                     flag(ianaly, g.ianaly, p)},
                    4)
                .tag(p)
                .end();
            if (flag(iot, g.iot, p) == -2) {
                out.line("!  File name of the *.spr file containing profile points information");
                out.line(qi::fileprof(p).view());
            }
        }
    }
    out.separator();
}

// The records after the phases: the stage of a later build, or, for a run
// without limits, Monte Carlo, annealing or restraints, the heading of the
// (empty) list of limits.
void closing_records(pcr_text& out) {
    if (pcr_write_stages.closing) {
        pcr_write_stages.closing(out);
        return;
    }
    if (std::abs(icryg) < 3) out.line("! Limits for selected parameters:");
}

void pattern_to_plot(pcr_text& out) {
    const int k = std::clamp(n_pat_plot, 1, std::max(n_patt, 1));
    const int l = lst2(k);
    out.context = "pattern-to-plot record";
    if (l == -4) {
        out.rec().fs({0.0f, 0.0f}, 12, 3).i(k, 8).end();
    } else if (jcil == 2 || std::abs(l) == 4) {
        out.line("!  2Th1/TOF1    2Th2/TOF2  Pattern to plot");
        out.rec().fs({t1_lim(k), t2_lim(k)}, 12, 3).i(k, 8).end();
    }
}

} // namespace

bool build_pcr(pcr_text& out) {
    out = pcr_text{};
    if (const std::vector<std::string> missing = missing_records(); !missing.empty()) {
        out.refused = "the file needs the records of " + missing.front() + ", which this build does not write";
        return false;
    }
    const bool single = single_layout();
    int aut = 0, count = 0;
    aut_and_count(aut, count);
    title_records(out, single);
    job_records(out, single, optimize ? 1 : 0, aut);
    data_file_names(out, single);
    output_flag_records(out, single);
    write_instrument_records(out);
    write_cycle_records(out);
    write_background_points(out);
    write_scattering_factors(out);
    write_refined_count(out, count);
    write_pattern_parameters(out);
    int offset = 0;
    restart_atom_sets();
    for (int iph = 1; iph <= nphase; ++iph) {
        write_phase(out, iph, offset);
        offset += natom(iph);
    }
    closing_records(out);
    pattern_to_plot(out);
    return out.refused.empty();
}

// ---- saving ------------------------------------------------------------------------------------

bool save_records(const std::vector<std::string>& records, const std::string& file, std::string& reason) {
    const std::string target = krsl_platform::final_path(file);
    const int unit = ktr::find_free_unit(7, 499);
    if (unit < 0) {
        reason = "no file unit is free";
        return false;
    }
    if (krsl_platform::folder_exists(target)) {
        reason = "a folder of that name is in the way";
        return false;
    }
    // The temporary file is created new beside the target (".tmp", or
    // ".tmp1", ... while a file of that name is there), so that no file but
    // the one created here is ever replaced or removed.
    std::string temporary;
    int st = ktr::open_new_beside(unit, target, ".tmp", temporary);
    if (st != 0) {
        reason = "the temporary file " + temporary + " cannot be created (" + ktr::iostat_message(st) + ")";
        ktr::close_unit(unit);
        return false;
    }
    for (const std::string& r : records)
        if ((st = ktr::write_line(unit, r)) != 0) break;
    const int closed = ktr::close_unit(unit);
    if (st == 0) st = closed;
    if (st != 0) {
        reason = ktr::iostat_message(st) + " on the temporary file " + temporary + " (a full disk?)";
        krsl_platform::remove_file(temporary);
        return false;
    }
    if (const int e = krsl_platform::replace_file(temporary, target); e != 0) {
        reason = krsl_platform::error_text(e);
        krsl_platform::remove_file(temporary);
        return false;
    }
    return true;
}

void write_pcr() {
    written_file.clear();
    const std::string code = qi::filenam.trimmed();
    const std::string file = qi::output_name(nxt == 1 ? qi::output_kind::control_file : qi::output_kind::new_control);
    const std::vector<std::string> missing = missing_records();
    if (!missing.empty()) {
        std::string what = "the control-file records of " + missing.front();
        for (std::size_t k = 1; k < missing.size(); ++k) what += "; " + missing[k];
        qi::not_available(what, "the control file " + file + " has not been rewritten (the file is left as it was)");
    }
    pcr_text out;
    std::string reason;
    const bool built = build_pcr(out);
    if (!built) reason = out.refused;
    if (built && save_records(out.records, file, reason)) {
        written_file = file;
        return;
    }
    const std::string line = " => Error writing the control file " + file + ": " + reason;
    const std::string kept = " => The file " + file + " is left as it was; the refined values are not saved";
    qi::output_not_written({line, kept});
}

// ---- the next data files of a sequential multi-pattern run --------------------------------------------

// The data file of pattern j is the data-file name with a number after its
// last "_" (before its extension, if any), n digits wide; the next name is
// the first of the following numbers (upwards, or downwards when the
// sequence counts down) whose file exists.  A number is written with n
// digits at least, leading zeros included, and with all its digits when it
// has more (run_9 is followed by run_10, run_099 by run_100, run_999 by
// run_1000); a name without leading zeros tries the number without them
// first, then with them (run_10 is preceded by run_9, or else run_09).
// Numbers of up to 18 digits are followed (a longer one, a name without "_"
// or without a number after it is written as it is), and a downward
// sequence does not pass below 0.  The
// search stops after max_sequence_gap numbers: a gap that wide is no
// sequence, and a wide range would otherwise cost a look-up per number.
// When no following file exists the name read is written again, so that
// the control file names data that exist.
sequence_file_type following_sequence_file(int j) {
    sequence_file_type r;
    const std::string name = qi::filedat(j).trimmed();
    const std::string ext = qi::extdat(j).trimmed();
    r.next = name + ext;
    const std::size_t us = name.rfind('_');
    if (us == std::string::npos) return r;
    const std::size_t u = us + 1; // 1-based position of the "_"
    std::size_t d = name.rfind('.');
    d = d == std::string::npos || d + 1 < u ? 0 : d + 1;
    const std::size_t n = d != 0 ? d - u - 1 : name.size() - u;
    if (n < 1 || n > 18) return r;
    const std::string digits = name.substr(u, n);
    for (char c : digits)
        if (c < '0' || c > '9') return r;
    r.numbered = true;
    const long long read = std::atoll(digits.c_str());
    const bool padded = n > 1 && digits[0] == '0';
    const std::string head = name.substr(0, u);
    const std::string wide = "(a,i0." + i0(static_cast<int>(n)) + ")";
    constexpr long long largest = 999999999999999999LL; // 18 digits
    constexpr long long max_sequence_gap = 10000;
    long long m = read;
    for (long long tries = 1; tries <= max_sequence_gap; ++tries) {
        m += qi::seq_positive ? 1 : -1;
        if (m > largest || m < 0) break;
        // (a name of leading zeros keeps them; one without them tries the
        // number without them first)
        const std::string layouts[2] = {padded ? wide : std::string("(a,i0)"), wide};
        for (int k = 0; k < (padded ? 1 : 2); ++k) {
            const std::string candidate = ktr::format(layouts[k], head, m);
            if (krsl_platform::file_exists(candidate + ext)) {
                r.next = candidate + ext;
                r.found = true;
                return r;
            }
        }
    }
    return r;
}

std::string next_sequence_file(int j) { return following_sequence_file(j).next; }

} // namespace read_pcr_mod
