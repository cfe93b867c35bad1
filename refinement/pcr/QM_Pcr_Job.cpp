// read_pcr_mod: the job lines, the WGHT lines, the data-file and
// resolution-file names, the checks of the background and excluded-region
// counts, and the output-flag lines with the settings that special runs
// force on them.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <vector>

#include "platform/KRSL_Platform.h"
#include "symmetry/KRSL_Symmetry_Tables.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_Init.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qi = quelmark_inout;
using namespace quelmark_params;

namespace {

std::string i3(int n) { return ktr::format("(i3)", n); }
std::string i4(int n) { return ktr::format("(i4)", n); }

constexpr int no_lower_limit = std::numeric_limits<int>::min();

bool check_phases(std::string_view record) {
    return count_within(nphase, 0, NPHT, record, "Nph",
                        ktr::format("(a,i0,a)", "a run has 1 to ", NPHT, " phases (0 reads as 1)"));
}
bool check_scattering_factors(int p, std::string_view record) {
    return count_within(nscat(p), -N_SPE, N_SPE, record, "Nsc",
                        ktr::format("(a,i0,a)", "a pattern has at most ", N_SPE, " extra scattering factors"));
}
bool check_limits(std::string_view record) {
    // Nre below 0 is a flag of the Monte Carlo and annealing runs.
    return count_within(nrell, no_lower_limit, maxparam, record, "Nre",
                        ktr::format("(a,i0,a)", "the parameters with limits are at most MaxPARAM = ", maxparam,
                                    " (dimension file)"));
}
bool check_linear_restraints(std::string_view record) {
    return count_within(nlinc, no_lower_limit, N_LINC, record, "NLI",
                        ktr::format("(a,i0,a)", "a run has at most ", N_LINC, " linear restraints"));
}

// The displacement terms of the geometry: neutrons at constant wavelength
// (measured or calculated), and the geometries 3 and -2.
void displacement_rule(int p) {
    if (jobtyp(p) == 1 || jobtyp(p) == 3 || ilor(p) == 3 || ilor(p) == -2) disp_ds(p) = true;
}

// The Hkl flag names a layout of the reflection-list file (10: the file of
// the magnetic-domain contributions); any other value would write an empty
// file.
bool hkl_layout(int p, std::string_view record) {
    static constexpr int layouts[] = {0, 1, 2, -2, 3, -3, 4, 5, 10};
    if (std::find(std::begin(layouts), std::end(layouts), jlkh(p)) != std::end(layouts)) return true;
    reader_error({}, ktr::format("(3a,i0,a)", "the ", record, " gives Hkl = ", jlkh(p),
                                 "; Hkl is 0, 1, 2, -2, 3, -3, 4, 5 or 10 (the layouts of the reflection-list file)"));
    return false;
}

// The pattern rules after a pattern's output flags.
bool pattern_flag_rules(int p) {
    if (ireso(p) != 0 && ipc(p) == 0) ipc(p) = 1;
    if (iot(p) == -2) {
        const std::string what = of_pattern("profile-file name (Ipr = -2)", p);
        std::string name;
        if (!first_raw_line_after_comments(name, what, {" Error reading the name of *.spr file of pattern " + i3(p)},
                                           100))
            return false;
        qi::fileprof(p) = name;
    }
    if (iot(p) == -1) qi::fileprof(p) = ktr::adjustl(qi::filenam.view());
    return true;
}

} // namespace

bool split_extension(std::string_view file, ktr::text_out name, ktr::text_out extension) {
    const std::size_t dot = qi::extension_dot(file);
    if (dot == std::string_view::npos) {
        name.assign(file);
        extension.assign("");
        return false;
    }
    name.assign(file.substr(0, dot));
    extension.assign(file.substr(dot, 6));
    return true;
}

namespace {

// The kinds of job and of run that the tables name; any other integer is
// refused where it is read (and no later test meets a value whose magnitude
// does not exist).
bool job_within(int job, std::string_view record) {
    return count_within(job, -4, 4, record, "Job", "Job is -4 to 4");
}
bool cry_within(std::string_view record) {
    return count_within(icryg, -2, 4, record, "Cry", "Cry is -2 to 4");
}
// The abscissa unit of a profile pattern p is one the run knows.  Another
// value was read as constant wavelength by some steps and not by others
// (the reflections of Uni = -1 were generated in a unit of their own until
// the list ran full).  An integrated-intensity pattern keeps any value (it
// computes no position from it).
bool unit_within(int p, std::string_view record) {
    const int u = ixunit(p);
    if (u == 0 || u == 1 || u == 2 || u == 10 || icryg != 0 || qi::cry_pat(p)) return true;
    reader_error({}, ktr::format("(3a,i0,a)", "the ", record, " gives Uni = ", u,
                                 ": the abscissa unit is 0 (2theta), 1 (time of flight), 2 (energy) or 10 (Laue)"));
    return false;
}

// The profile function of pattern p is one the profile calculation knows
// (0 to 14, or -4), as a phase's own is; an integrated-intensity pattern
// computes no profile and keeps any value.  Without the check a phase of
// its own Npr left the pattern's value unread and unsaid.
bool pattern_profile_within(int p, std::string_view record) {
    if (qi::cry_pat(p) || icryg != 0) return true;
    const int npr = nprof(p);
    if ((npr >= 0 && npr <= 14) || npr == -4) return true;
    reader_error({}, ktr::format("(3a,i0,a)", "the ", record, " gives Npr = ", npr, ": no profile function (0 to 14, -4)"));
    return false;
}

// A single-crystal calculation (Cry 4) is made at the one wavelength of its
// single-crystal line: a time-of-flight job (Job -1) gives its reflections
// no wavelength of their own (every correction not finite, the run stopped
// after its calculation), and the file it would write is read back with a
// wavelength and an angle on each line.
bool calculation_job(int job, std::string_view record) {
    if (icryg != 4 || job != -1) return true;
    reader_error({}, ktr::format("(3a,i0,a)", "the ", record, " gives Job = ", job,
                                 " with Cry = 4: a single-crystal calculation is made at the wavelength of its "
                                 "single-crystal line, which a time-of-flight job gives no reflection (Job 1 for "
                                 "neutrons)"));
    return false;
}

} // namespace

bool read_job_lines() {
    int opt = 0, aut = 0;
    if (s_format) {
        const char* record = "job line";
        if (!read_record(record, "iiiiiiiiiiiiiiiiiii", jobtyp(1), nprof(1), nphase, nbckgd(1), nexcrg(1), nscat(1),
                         nori(1), idum, iwgt(1), ilor(1), iasg, ireso(1), istep(1), nrell, icryg, ixunit(1), icorr(1),
                         opt, aut))
            return false;
        job_line(1) = current_line();
        limits_count_line = current_line();
        limits_count_record = record;
        if (!job_within(jobtyp(1), record) || !cry_within(record) || !calculation_job(jobtyp(1), record)) return false;
        if (!check_phases(record) || !check_scattering_factors(1, record) || !check_limits(record)) return false;
        if (opt == 1) optimize = true;
        if (aut == 1) automatic = aut_given = true;
        if (ixunit(1) == 10 && icryg == 0) icryg = 1;
        if (!unit_within(1, record)) return false;
        if (!pattern_profile_within(1, record)) return false;
        displacement_rule(1);
        // The WGHT lines of the single layout follow the job line directly.
        if (iwgt(1) == 3 && !read_wght_lines(1)) return false;
    } else {
        const char* record = "global job line";
        if (!read_record(record, "iiiiiii", nphase, idum, iasg, nrell, icryg, opt, aut)) return false;
        limits_count_line = current_line();
        limits_count_record = record;
        if (!cry_within(record)) return false;
        if (!check_phases(record) || !check_limits(record)) return false;
        if (opt == 1) optimize = true;
        if (aut == 1) automatic = aut_given = true;
        for (int p = 1; p <= n_patt; ++p) {
            const std::string what = of_pattern("job line", p);
            int integrated = 0;
            if (!read_record(what, "iiiiiiiiiiiiii", jobtyp(p), nprof(p), nbckgd(p), nexcrg(p), nscat(p), nori(p),
                             iwgt(p), ilor(p), ireso(p), istep(p), ixunit(p), icorr(p), anm(p), integrated))
                return false;
            job_line(p) = current_line();
            if (!job_within(jobtyp(p), what) || !calculation_job(jobtyp(p), what) || !check_scattering_factors(p, what))
                return false;
            if (integrated != 0) {
                qi::cry_pat(p) = true;
                // A multiphase list turns the run into least squares (Cry 0):
                // a simulation asked for would silently become a refinement.
                if (integrated == 2 && icryg == 4) {
                    reader_error({}, ktr::format("(a,i0,a)", "the job line of pattern ", p,
                                                 " gives Int = 2 with Cry = 4: the simulation of a multiphase list "
                                                 "is not available"));
                    return false;
                }
                // The Monte Carlo search ranks the reflection blocks of
                // single phases, which a multiphase list does not have.
                if (integrated == 2 && std::abs(icryg) == 2) {
                    reader_error({}, ktr::format("(a,i0,a,i0,a)", "the job line of pattern ", p, " gives Int = 2 with Cry = ",
                                                 icryg, ": the Monte Carlo search takes no multiphase list"));
                    return false;
                }
                // Nor is a multiphase list annealed (the annealing works on one phase's block).
                if (integrated == 2 && std::abs(icryg) == 3) {
                    reader_error({}, ktr::format("(a,i0,a,i0,a)", "the job line of pattern ", p, " gives Int = 2 with Cry = ",
                                                 icryg, ": a multiphase list is not annealed"));
                    return false;
                }
                if (integrated == 2) {
                    qi::cry_mphas(p) = true;
                    icryg = 0;
                }
            }
            if (!unit_within(p, what) || !pattern_profile_within(p, what)) return false;
            displacement_rule(p);
        }
    }
    // Cry = -2 is the Monte Carlo search of Cry = 2 under the title of a
    // grid search: the same integrated-intensity pattern.
    if (icryg > 0 || icryg == -2) qi::cry_pat(1) = true;
    if (icryg == 3 && !reallocate_y()) quelmark_init::write_err(alloc_failed_name, memo);
    if (!s_format)
        for (int p = 1; p <= n_patt; ++p)
            if (iwgt(p) == 3 && !read_wght_lines(p)) return false;
    return true;
}

bool read_wght_lines(int p) {
    // The defaults of a WGHT line that does not read.
    const wght_coeff_type unread{false, s_format ? 0.1f : 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 3.0f};
    std::string line;
    for (;;) {
        const int st = next_raw_line(line);
        if (st == ktr::iostat_end) return true; // the next data line reports the end of the file
        if (st != 0 && st != raw_line_too_long) {
            raw_line_error(st, of_pattern("line after the WGHT lines", p));
            return false;
        }
        if (st == 0 && comment_line(line)) continue;
        const std::string_view key = ktr::substr(line, 1, 4);
        if (st != 0 || (key != "WGHT" && key != "Wght" && key != "wght")) {
            give_back();
            return true;
        }
        float c[6] = {};
        std::string word(6, ' ');
        wght_coeff_type& w = wght(p);
        if (read_free_values(ktr::substr(line, 5, line_length), c[0], c[1], c[2], c[3], c[4], c[5], word)) {
            hold_refused_values(of_pattern("WGHT line", p), c[0], c[1], c[2], c[3], c[4], c[5]);
            w.a = c[0];
            w.b = c[1];
            w.c = c[2];
            w.d = c[3];
            w.e = c[4];
            w.f = c[5];
            if (ktr::trim(word) == "refine") w.refine = true;
        } else {
            w = unread;
        }
    }
}

bool read_data_file_names() {
    if (s_format) return true; // the data name came from the command line or the prompt
    bool measured = false;
    for (int p = 1; p <= n_patt; ++p)
        if (jobtyp(p) < 2) measured = true;
    if (!measured) return true;
    // The data file given on the command line (or left by the run before),
    // which the names of the file replace; without one the main program
    // takes the code of the control file for it.
    const bool defaulted = qi::filedat(1).trimmed() == qi::filenam.trimmed() && qi::extdat(1).blank();
    const std::string given =
        qi::l_sequential || defaulted ? std::string() : qi::filedat(1).trimmed() + qi::extdat(1).trimmed();
    std::string names;
    bool named = false;
    for (int p = 1; p <= n_patt; ++p) {
        const std::string what = of_pattern("data-file name", p);
        std::string line;
        if (!first_raw_line_after_comments(line, what)) return false;
        line = ktr::trim(line);
        if (!split_extension(line, qi::filedat(p), qi::extdat(p)))
            qi::extdat(p) = ktr::file_exists(line + ".dat") ? ".dat" : ".int";
        const std::string file = qi::filedat(p).trimmed() + qi::extdat(p).trimmed();
        if (!ktr::file_exists(file)) {
            reader_error({" The data file: " + file + " does not exist! -> Pattern#" + i3(p)}, what);
            // A line of numbers where a name is due is most often the job
            // line of a pattern that the count of the NPATT line leaves out.
            if (leading_numbers(line, " \t") >= 2)
                add_hint_line(ktr::format("(a,i0,2a)",
                                          "    the line holds numbers, as a job line does, not a file name: the NPATT "
                                          "line gives ",
                                          n_patt, n_patt == 1 ? " pattern" : " patterns",
                                          "; count the job lines above"));
            return false;
        }
        names += (p > 1 ? ", " : "") + file;
        // (another spelling of the same file, ./al2o3.xy or a link, is it)
        named = named || given == file || given == qi::filedat(p).trimmed() ||
                (!given.empty() && (krsl_platform::same_file(given, file) ||
                                    krsl_platform::same_file(given + qi::extdat(p).trimmed(), file)));
    }
    // A data file named on the command line that is none of them is not
    // read: said, so that the run is not taken for a refinement against it.
    if (!given.empty() && !named)
        qi::mess_cons(" => WARNING: the data file " + given +
                      " of the command line is not read: the control file names the data " +
                      (n_patt == 1 ? std::string("file of its pattern (")
                                   : "files of its " + ktr::counted(n_patt, "pattern", "patterns") + " (") +
                      names + ")");
    return true;
}

void settings_after_names() {
    krsl_symmetry_tables::set_spgr_info();
    if (icryg != 0) {
        // One crystal, no profile: one pattern without profile items.
        n_patt = 1;
        nprof.fill(0);
        nbckgd.fill(0);
        nexcrg.fill(0);
        ireso.fill(0);
        istep.fill(0);
        idum = 0;
    } else if (idum == 3) {
        rmut.fill(1.0f);
    }
    if (nphase == 0) nphase = 1;
}

bool read_resolution_file_names() {
    for (int p = 1; p <= n_patt; ++p) {
        if (ireso(p) == 0) continue;
        const std::string what = of_pattern("resolution-file name", p);
        std::string name;
        if (!first_raw_line_after_comments(name, what,
                                           {" Error reading the name of resolution file of pattern " + i3(p)}, 100))
            return false;
        qi::fileres(p) = name;
        if (!ktr::file_exists(ktr::trim(name))) {
            // The job line that asked for the file is named too: a line
            // read as the job line one record off asks for a resolution file
            // with the Rpa flag of the output-flag line.
            reader_error({" The IRF file: " + ktr::trim(name) + " does not exist! -> Pattern#" + i3(p)},
                         what + ", asked for by Res = " + i0(ireso(p)) + " on the job line (line " + ktr::format("(i0)", job_line(p)) +
                             "): no file of this name");
            return false;
        }
    }
    return true;
}

bool check_patterns_and_read_resolution_files() {
    for (int p = 1; p <= n_patt; ++p) {
        const int nba = nbckgd(p);
        if (nba < 0) {
            // (the magnitude of the most negative integer does not fit one; it is refused below anyway)
            nbckgd(p) = nba == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -nba;
            isbac(p) = -1;
        } else {
            isbac(p) = 1;
        }
        const std::string record = of_pattern("job line", p);
        if (nbckgd(p) > IBACP) {
            reader_error({"         Number of backg. points/pattern:" + i4(nbckgd(p)),
                          " Maximum Number of backg. points/pattern:" + i4(IBACP), " Too many background points "},
                         ktr::format("(a,i0,2a)", "Nba = ", nba, " in the ", record), job_line(p));
            return false;
        }
        if (nexcrg(p) > IEXCL) {
            reader_error({"          Number of excl. regions/pattern: " + i4(nexcrg(p)),
                          "  Maximum number of excl. regions/pattern: " + i4(IEXCL), " Too many excluded regions "},
                         ktr::format("(a,i0,2a)", "Nex = ", nexcrg(p), " in the ", record), job_line(p));
            return false;
        }
        if (ireso(p) != 0 && !read_resolution_file(p)) return false;
    }
    return true;
}

bool read_output_flags() {
    if (s_format) {
        const char* record = "output-flag line";
        if (!read_record(record, "iiiiiiiiiiiiiiiii", iot(1), ipl(1), ipc(1), mat, nxt, lst1(1), lst2(1), lst3(1),
                         nlinc, pl_prf(1), instr(1), jcil, jsy, jlkh(1), jfou(1), ishor, ianaly(1)))
            return false;
        qi::instr_line(1) = current_line();
        if (!check_linear_restraints(record) || !hkl_layout(1, record)) return false;
        return pattern_flag_rules(1);
    }
    // One line that does not start with a number (such as a stray title)
    // may stand before the global flags: it is passed over.
    std::string line;
    int st = 0;
    do {
        st = next_raw_line(line);
    } while (st == 0 && comment_line(line));
    if (st == raw_line_too_long) {
        give_back();
    } else if (st == 0) {
        int first = 0;
        if (read_free_values(line, first)) give_back();
    }
    const char* record = "global output-flag line";
    if (!read_record(record, "iiiiii", mat, nxt, nlinc, jcil, jsy, ishor)) return false;
    if (!check_linear_restraints(record)) return false;
    for (int p = 1; p <= n_patt; ++p) {
        if (!read_record(of_pattern("output-flag line", p), "iiiiiiiiiii", iot(p), ipl(p), ipc(p), lst1(p), lst2(p),
                         lst3(p), pl_prf(p), instr(p), jlkh(p), jfou(p), ianaly(p)))
            return false;
        qi::instr_line(p) = current_line();
        if (!hkl_layout(p, of_pattern("output-flag line", p)) || !pattern_flag_rules(p)) return false;
    }
    return true;
}

void forced_output_settings() {
    // The per-pattern flags of every pattern to one value.
    auto set_all = [](int value, auto&... flags) { (flags.fill(value), ...); };
    if (std::abs(icryg) > 1) {
        // Monte Carlo, annealing, single-crystal simulation: no printer plot,
        // listings or analysis, the reflection list on.
        set_all(0, ipl, lst1, lst3, ianaly, jlkh);
        ipc.fill(1);
        mat = 0;
        ishor = 0;
    }
    if (icryg == 4) {
        // A single-crystal simulation: one phase, and the job of pattern 1 a calculation.
        nphase = 1;
        int& job = jobtyp(1);
        if (job == 0) job = 2;
        else if (job == 1) job = 3;
        else if (job == 4) job = -4;
    }
    flags_given = sequence_flags_type{};
    if (qi::l_sequential) {
        // Sequential mode: short output, the control file rewritten in place.
        // The flags as given are kept for the rewritten file.
        flags_given.kept = true;
        flags_given.jcil = jcil;
        flags_given.jsy = jsy;
        flags_given.mat = mat;
        flags_given.nxt = nxt;
        flags_given.ishor = ishor;
        for (int p = 1; p <= n_patt; ++p)
            for (auto [kept, flag] : {std::pair{&flags_given.iot, &iot}, std::pair{&flags_given.ipl, &ipl},
                                      std::pair{&flags_given.ipc, &ipc}, std::pair{&flags_given.lst1, &lst1},
                                      std::pair{&flags_given.lst3, &lst3}, std::pair{&flags_given.jlkh, &jlkh},
                                      std::pair{&flags_given.jfou, &jfou}, std::pair{&flags_given.ianaly, &ianaly}})
                kept->push_back((*flag)(p));
        if (jcil == 0) jcil = -2;
        else if (jcil == -1) jcil = -4;
        jsy = 0;
        mat = 0;
        nxt = 1;
        ishor = 1;
        set_all(0, iot, ipl, lst1, lst3, jlkh, jfou, ianaly);
        ipc.fill(1);
    }
}

} // namespace read_pcr_mod
