// qm_running_output: the data-file lines, the numerical peak-shape and
// intensity-correction files, and the conditions of the run of every pattern
// in the listing (unit 7) and the summary (unit 8).
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/KRSL_PowderProfiles_Finger.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

using detail::both;
using detail::line;

constexpr int listing = detail::listing;
constexpr int summary = detail::summary;

// A line prepared in a text of 132 characters, written with its trailing blanks.
void both_132(std::string_view text) { both(ktr::padded(text, 132)); }

// The radiation and job lines of pattern p.
void radiation_lines(int p) {
    // The sign of the job code chooses a variant and its size the radiation: 1 and -1 share the
    // neutron heading, and -1 adds the time-of-flight line. Codes 2 and 3 match no branch here;
    // write_conditions writes their "Pattern calculation" lines itself.
    const int job = qp::jobtyp(p);
    // Integrated intensities can be declared for the whole run (icryg) or for this pattern alone
    // (cry_pat); either one selects the single-crystal wording of the X-ray and neutron headings.
    const bool integrated = qp::icryg != 0 || qi::cry_pat(p);
    if (job == 0) {
        // Not just a report: write_conditions tests i_ray after this call to decide whether the
        // geometry line is written, so radiation_lines has to run before that test.
        read_pcr_mod::i_ray(p) = 1;
        both_132(integrated ? " => Refinement/Calculation of X-ray integrated intensity data (Laue or Monochromatic)"
                            : " => Global Refinement of X-ray powder diffraction data");
        if (qp::ixunit(p) == 2) both_132(" => Energy Dispersive X-ray data");
    } else if (std::abs(job) == 1) {
        both_132(integrated ? " => Refinement/Calculation of Neutron integrated intensity(Laue or monochromatic) data "
                              "or Flipping Ratios"
                            : " => Global Refinement of neutron powder data ");
        if (job < 0) both_132(" => Neutron Time-Of-Flight data");
    } else if (std::abs(job) == 4) {
        both_132(qp::icryg != 0 ? " => Refinement/Calculation of Electron Diffraction integrated intensity data"
                                : " => Global Refinement of Electron diffraction data ");
        if (job < 0) both_132(" => Calculation of Electron Diffraction structure factors");
    }
}

// An empty result means the code has no text, and write_conditions then writes no line at all. The
// views point at string literals, so they stay valid after the return; a text built in here could
// not be returned this way.
std::string_view geometry_line(int ilor) {
    switch (ilor) {
    case 0: return "    Bragg-Brentano(X-rays) or Debye-Scherrer geometry(Neutrons)";
    case -1: return "    Lorentz-Polarisation not applied: profile LP-corrected";
    case 1: return "    Flat plate with PSD at fixed incident angle";
    case 2: return "    Transmission Geometry (Flat Sample, bisecting geometry)";
    case -2: return "    Debye-Scherrer Geometry (Conventional X-rays)";
    case 3: return "    Synchrotron Debye-Scherrer Geometry";
    case 4: return "    Transmission Geometry (Flat Sample, fixed incident angle)";
    case 5: return "    Thin-film corrections (ILO = 5) Bragg-Brentano X-rays";
    case 6: return "    Automatic variable slit as in Philips X'Pert (Bragg-Brentano)";
    default: return {};
    }
}

// Unit code 0, the 2theta case, falls to the default and gives an empty view, so such a pattern
// gets no abscissa line.
std::string_view abscissa_line(int ixunit) {
    switch (ixunit) {
    case 1: return " => Abcisa variable is T.O.F. in microsecs";
    case 2: return " => Abcisa variable is Energy in Kev";
    case 3: return " => Abcisa variable is Q in recipr. Angstr";
    case 4: return " => Abcisa variable is S in recipr. Angstr";
    default: return {};
    }
}

// Writes to the listing alone, unlike the radiation and geometry lines, which go to the summary
// too. Codes 1 to 3 choose a scheme, and another value is reported as conventional weights.
// Nothing is computed here: the weights themselves are set when the observed data are read.
void weighting_lines(int p) {
    const bool integrated = qp::icryg != 0 || qi::cry_pat(p);
    const auto& w = qp::wght(p);
    constexpr std::string_view wght_head = "    WGHT                            ";
    switch (qp::iwgt(p)) {
    case 1:
        line(integrated ? " => Same weights for all reflections will be applied, using average variance"
                        : " => Maximum Likelihood weighting scheme ( w=1/(calculated variance) )");
        break;
    case 2:
        line(integrated ? " => Modified weights: w(H)=1.0/(Variance(GobsH)+0.2*(GobsH+2GcalH)/3)"
                        : " => Unit weights will be applied");
        break;
    case 3:
        if (integrated) {
            line(" => SHELX-like weights: w = q / [ variance(Fo^2) + (a*P)^2 + b*P + d + e*sin(theta)/Lambda ]");
            line("    with P = f*max(0,Fo^2)+(1-f)*Fc^2");
            line("    q=exp[c*(sin(theta)/lambda)^2] if c is positive");
            line("    q=1-exp[c*(sin(theta)/lambda)^2] if c is negative");
            ktr::write_fmt(listing, "(/,a)",
                           "    User=gigen weighting coefficients:   a        b        c        d        e        f");
            // The values must keep the order of the letters in the heading above; each f9.4 field
            // is as wide as the spacing between two letters, so a value stands under its own
            // letter.
            ktr::write_fmt(listing, "(a,6f9.4)", wght_head, w.a, w.b, w.c, w.d, w.e, w.f);
        } else {
            line(" => SHELX-like weights: w = 1 / [ variance(yobs) + (a*P)^2 + b*P + d ]");
            line("    with P = f*max(0,yobs)+(1-f)*ycal");
            ktr::write_fmt(listing, "(/,a)", "    User=gigen weighting coefficients:   a        b        d        f");
            // The powder form has no terms in sin(theta)/lambda, so c and e are left out of both
            // the heading and the values. The two lists have to be changed together.
            ktr::write_fmt(listing, "(a,4f9.4)", wght_head, w.a, w.b, w.d, w.f);
        }
        break;
    default: line(" => Conventional weights: w=1.0/Variance(yobs)"); break;
    }
}

// The meaning of nb depends on sb, and the order of the tests matters: the named methods come
// first and what is left is interpolation between nb points. With sb = -1, nb = 4 is the cosine
// series while nb = 6 is cubic splines through 6 points; with sb = 0, nb = 4 is linear
// interpolation between 4 points.
void background_line(int p) {
    const int nb = qp::nbckgd(p);
    const int sb = qp::isbac(p);
    if (nb <= 0) line(" => Background refined by polynomial function");
    else if (nb == 1 && sb == 1) line(" => Background read from file");
    else if (nb == 1) line(" => Background refined by Debye-like and Polynomial functions");
    else if (nb == 2 && sb == -1) {
        line(" => Background adjusted by Fourier filtering ");
        // A change of state inside a reporting routine: choosing Fourier filtering also sets ipl
        // to 2 for the pattern. Dropping or skipping the call to background_line would lose this
        // setting as well as the text.
        if (qp::icryg == 0) qp::ipl(p) = 2;
    } else if (nb == 3 && sb == -1) line(" => Background adjusted by 12-terms polynomial function ");
    else if (nb == 4 && sb == -1) line(" => Background adjusted by 12/18-terms cosine Fourier series ");
    else if (nb == 5 && sb == -1) line(" => Background adjusted by 24-terms Chebychev polynomials ");
    else if (sb == -1)
        ktr::write_fmt(listing, "(a,i4,a)", " => Background interpolated by cubic splines between the ", nb,
                       " points given");
    else
        ktr::write_fmt(listing, "(a,i4,a)", " => Background linearly interpolated between the ", nb, " points given");
}

// Lines written as one group ending in a blank line.
void group(std::initializer_list<std::string_view> lines, bool axial) {
    for (std::string_view l : lines) line(l);
    // The axial-divergence text goes between the group's own lines and its closing blank line, so
    // a caller that passes true must not write that blank line itself.
    if (axial)
        for (std::string_view l : axial_divergence_text) line(l);
    line("");
}

// The initialisation is called only while the module's flag is unset. Profiles 7 and 12 come
// through here, so the profile report is also the place where their tables get prepared.
void tabulated_profiles() {
    if (!krsl_powderprofiles_finger::init_profval) krsl_powderprofiles_finger::init_prof_val();
}

// Describes the default profile of the pattern in the listing. A number without a case writes
// nothing here, but it is still on record, since write_conditions has already written the number
// to both units. Cases 7 and 12 do more than write: they call tabulated_profiles.
void profile_lines(int p) {
    switch (qp::nprof(p)) {
    case 4:
        line(" => Tripled pseudo-Voigt function (ETA unique)");
        line("      p4(x) = X*pV(x-D) + (1-X-Y)*pV(x) + Y*pV(x+D) ");
        line("          D = Shp1*tan(theta)      ");
        line("      pV(x) = ETA*L(x)+(1-ETA)*G(x)");
        break;
    case -4:
        line(" => Double Gaussian function ");
        line("                 X-parameter correspond to: G2(x)=X*G(x-d)+(1-X)*G(x+d)");
        line("                       d= Shape1 * Tan(theta)");
        break;
    case 5:
    case 12: {
        // The list object owns the lifetime of its backing array, so the views can be walked for
        // as long as pv is in scope. Keeping a copy of the list beyond this block would leave it
        // pointing at a dead array.
        const std::initializer_list<std::string_view> pv = {
            " => Pseudo-Voigt function (ETA variable)",
            "                 X-parameter correspond to: ETA=ETA0+X*2theta",
            "                       pV(x)= ETA*L(x)+(1-ETA)*G(x)"};
        // Functions 5 and 12 share the same three lines. Only 12 adds the axial-divergence text,
        // the closing blank line and the tables.
        if (qp::nprof(p) == 5) {
            for (std::string_view l : pv) line(l);
        } else {
            group(pv, true);
            tabulated_profiles();
        }
        break;
    }
    case 6:
        line(" => Normalized Pearson VII (m exponent variable)");
        line("                 X and Y parameters correspond to:");
        line("                m=m0+100*X/2theta+10000*Y/2theta**2 ");
        break;
    case 7:
        if (qp::ixunit(p) == 1)
            group({" => T-C-H Pseudo-Voigt function for Time-of-flight",
                   "    This function is supposedly appropriate for pulse-shaping TOF machines "},
                  false);
        else
            group({" => T-C-H Pseudo-Voigt function "}, true);
        // Stands after the if and else, so both the time-of-flight and the angular form of
        // function 7 prepare the tables.
        tabulated_profiles();
        break;
    case 8: line(" => Numerical profile provided by user in file GLOBAL.SHP"); break;
    case 9:
    case 10:
        line(" => T.O.F Profile Function #1 ");
        line("    Decay double Exponential convoluted with pseudo-Voigt:");
        line("    Omega(DT) = (1-eta)N {Exp(u).Erfc(y)+ Exp(v).Erfc(z)} +  ");
        line("                2N eta/pi{-Im[Exp(p)E1(p)]-Im[Exp(q)E1(q)]}  ");
        break;
    case 11:
        line(" => Split pseudo-Voigt function ");
        line("    For x<=0 eta and FWHM (H) are different than for x>0");
        line("     x<=0    pV(x)= {ETAl*L(x,Hl)+(1-ETAl)*G(x,Hl)}/(N/4)");
        line("     x>0     pV(x)= {ETAr*L(x,Hr)+(1-ETAr)*G(x,Hr)}/(N/4)");
        line("   L(x,H)=1/{1+4*(x/H)^2};  G(x,H)= exp{-4Ln2*(x/H)^2}");
        line("   N ={Hl*((pi-a)*ETAl+a)+Hr*((pi-a)*ETAr+a)}; a=sqrt(pi/Ln2)");
        break;
    case 13:
        line(" => T.O.F Profile Function #3 ");
        line("    Ikeda-Carpenter function convoluted with pseudo-Voigt:");
        line("    Omega(DT) =  (1+delta(t)*R) <*> TCH-Pseudo-Voigt  ");
        break;
    default: break;
    }
}

// ---- free-form reading of a small table file held in memory -----------------------------------

// The records of a file read on a unit, read list-directed from a cursor,
// each read starting at a new record and continuing over as many records as
// its values need.  Failures name the file and the line.
class table_reader {
public:
    // Takes in everything left on the unit at once, until read_line reports anything other than 0.
    // The unit must already be open, and it is not closed here: the caller closes it when done.
    table_reader(int unit, std::string what) : what_(std::move(what)) {
        pos_.file = ktr::unit_name(unit);
        std::string l;
        while (ktr::read_line(unit, l) == 0) lines_.push_back(l);
        // Made only after the last push_back. Growth of lines_ may move its strings, and the
        // characters of a short string lie inside the string object, so views taken during the
        // loop could be left dangling.
        views_.assign(lines_.begin(), lines_.end());
    }
    // The views are of the reader's own lines: no copy of it may keep them.
    table_reader(const table_reader&) = delete;
    // Declaring the copy operations also keeps the compiler from supplying move operations, so a
    // reader stays where it was built.
    table_reader& operator=(const table_reader&) = delete;
    // Skips one record; false at the end of the file.
    bool skip() {
        if (at_ >= lines_.size()) return false;
        ++at_;
        return true;
    }
    // One read of the items: 0, iostat_end, or an error.
    int read(std::span<const ktr::in_item> items, bool advance = true) {
        // The start is held to the number of records because subspan with an offset beyond the end
        // is undefined; at the end of the file the read gets an empty span.
        const std::span<const std::string_view> recs =
            std::span<const std::string_view>(views_).subspan(std::min(at_, views_.size()));
        std::size_t used = 0;
        const int st = ktr::read_free_text(recs, items, &used);
        pos_.line = static_cast<int>(at_ + std::max<std::size_t>(used, 1));
        // The cursor moves even when the read failed. With advance false it stays, and the next
        // read starts again at the same record.
        if (advance) at_ += used;
        return st;
    }
    // A read that must succeed: any failure stops the run with the place.
    void need(std::span<const ktr::in_item> items, std::string_view values, bool advance = true) {
        const int st = read(items, advance);
        if (st == 0) return;
        // Only two kinds of failure are told apart, a file that ends too soon and a value that
        // does not read; the caller's wording of the values completes the sentence.
        fail(std::string(st == ktr::iostat_end ? "the file ends before " : "cannot read ") + std::string(values));
    }
    // The place reported is the one left by the latest read, so a check made on values just read
    // names their record. The abort after stop_cond keeps the promise of noreturn should that call
    // ever come back.
    [[noreturn]] void fail(std::string_view message) {
        qi::stop_cond(ktr::position_message(pos_, std::string(message) + " (" + what_ + ")", 256), 1);
        std::abort();
    }

private:
    std::vector<std::string> lines_;
    std::vector<std::string_view> views_; // of lines_, made once: a read takes a view of the lines from the cursor on
    // Index from 0 of the next record to read, whereas the line in pos_ counts from 1.
    std::size_t at_ = 0;
    ktr::input_position_type pos_;
    std::string what_;
};

using ktr::detail::in_of;

} // namespace

// A title that begins with exactly "COMM" in capitals is shown without those four characters. The
// substr(4) is within bounds because the match proves that there are at least four; a shorter or
// empty title goes to the second return.
std::string shown_title() {
    const std::string_view t = qp::title.view();
    if (t.substr(0, 4) == "COMM") return ktr::trim(t.substr(4));
    return ktr::trim(t);
}

void write_data_file_lines() {
    // The contribution stands at column 40, or one blank after a name that
    // reaches it: the name is written whole (a tab to column 40 would write
    // the rest of the line over the end of a longer name), the line 132
    // characters at least.
    for (int p = 1; p <= qp::n_patt; ++p) {
        const std::string head = " => DAT file code: " + detail::data_file_name(p);
        // Padding to 39 characters makes the contribution text start at column 40: a head of 30
        // characters gains 9 blanks, while one of 45 is left as it is and the text follows it
        // directly.
        const std::string text = ktr::padded(head, std::max<std::size_t>(head.size(), 39)) +
                                 ktr::format("(a,f7.4)", " -> Relative contribution:", qp::w_pat(p));
        both(text.size() < 132 ? ktr::padded(text, 132) : text);
    }
    // The title goes to the summary once, after the lines of all patterns. The listing gets it
    // from write_conditions instead, pattern by pattern.
    ktr::write_line(summary, " => Title:" + shown_title());
}

// Loads the numerical peak shapes into the shared tables. The record with the counts is read
// twice: first into local variables, to check them against the capacities, then again from its
// start together with the values that follow the counts.
void read_shape_file() {
    qi::openfile(20, 1, 1);
    if (qi::file_error) qi::stop_cond(qi::file_error_mess.view(), 1);
    table_reader f(24, "numerical peak-shape file");
    f.skip();
    int np8 = 0, nupr = 0;
    {
        const ktr::in_item head[] = {in_of(np8), in_of(nupr)};
        // Passing false keeps the cursor on this record, because the full read below starts with
        // the same two counts.
        f.need(head, "the numbers of points and of shapes", false);
    }
    if (np8 > qp::NPR) qi::stop_cond(" => Too many points in numerical profile!", 1);
    if (nupr > qp::INPR)
        f.fail(ktr::format("(a,i0,a,i0)", "too many numerical peak shapes: ", nupr, ", at most ", qp::INPR));
    {
        std::vector<ktr::in_item> items = {in_of(qp::np8), in_of(qp::nupr)};
        // The loop is bounded by the local nupr: this list is built before the read that fills
        // qp::nupr, so the shared count cannot be used yet.
        for (int j = 1; j <= nupr; ++j) items.push_back(in_of(qp::anpr(j)));
        f.need(items, "the values of the peak shapes");
    }
    // From here the shared counts are filled and can bound the loops. Every point starts on a new
    // record and holds its abscissa, then a p_8 and pp_8 pair for each shape: with 2 shapes that
    // makes 5 values, which may run on over several records.
    for (int i = 1; i <= qp::np8; ++i) {
        std::vector<ktr::in_item> items = {in_of(qp::x_8(i))};
        for (int j = 1; j <= qp::nupr; ++j) {
            items.push_back(in_of(qp::p_8(i, j)));
            items.push_back(in_of(qp::pp_8(i, j)));
        }
        f.need(items, ktr::format("(a,i0)", "the values of point ", i));
    }
    ktr::close_unit(24);
}

void read_correction_file(int p) {
    qi::openfile(21, p, 1);
    // The file is read because the job line of the pattern gives Cor not 0:
    // that line and both names tried are said before the opener's report,
    // which names the second name only (a job line read one item off gives
    // another flag as Cor).
    if (qi::file_error) {
        const std::string t = qi::pattern_tail(p);
        const std::string names = "neither " + qi::filenam.trimmed() + t + ".cor nor cor" + t + ".cor opens";
        // Inside this block the local variable hides the function line(), so a message cannot be
        // written to the listing through that name here.
        const int line = read_pcr_mod::job_line(p);
        // A result of 0 or less is no usable line number, so both file names are first reported on
        // their own.
        if (line <= 0) qi::mess_cons_and_listing(" => The intensity-correction file: " + names);
        qi::stop_at_control_line(line,
                                 ktr::format("(a,i0,a)", "Cor = ", qp::icorr(p),
                                             " on the job line asks for an intensity-correction file: " + names),
                                 qi::file_error_mess.view());
    }
    table_reader f(25, ktr::format("(a,i0)", "intensity-correction file of pattern ", p));
    f.skip();
    if (qp::icorr(p) == 1) {
        // Here the table gives no count of its own. The count starts at 0 and is raised only after
        // a complete pair has been read, so a file with 12 pairs ends with npcorr = 12, and an end
        // of file within a pair does not count that pair.
        qp::npcorr(p) = 0;
        for (int i = 1; i <= qp::NPRC; ++i) {
            const ktr::in_item items[] = {in_of(qp::corrp(i, p)), in_of(qp::corrv(i, p))};
            // read and not need, because the end of the file is the normal end of this table; any
            // other failure still stops the run.
            const int st = f.read(items);
            if (st == ktr::iostat_end) break;
            if (st != 0) f.fail(ktr::format("(a,i0)", "cannot read entry ", i));
            qp::npcorr(p) = i;
        }
    } else if (qp::icorr(p) == 2) {
        const ktr::in_item head[] = {in_of(qp::itycorr(p)), in_of(qp::ityfunc(p)), in_of(qp::npcorr(p))};
        f.need(head, "the table type, the function kind and the number of values");
        const int n = qp::npcorr(p);
        // The count is checked before it is used as an array bound, and only for the two table
        // types that read values by it. Another type reads nothing beyond the head record.
        if (qp::itycorr(p) == 1 || qp::itycorr(p) == 2) {
            if (n < 0 || n > qp::NPRC)
                f.fail(ktr::format("(a,i0,a,i0)", "the number of values is ", n, ", it must lie in 0 to ", qp::NPRC));
        }
        if (qp::itycorr(p) == 1) {
            std::vector<ktr::in_item> items;
            for (int i = 1; i <= n; ++i) items.push_back(in_of(qp::corrv(i, p)));
            // All n values are one read, so they may be spread over records in any way. A count of
            // 0 is accepted and reads nothing.
            if (n > 0) f.need(items, "the correction values");
        } else if (qp::itycorr(p) == 2) {
            // This type has one more record between the head and the values, and it is passed over
            // unread.
            f.skip();
            std::vector<ktr::in_item> items;
            for (int i = 1; i <= n; ++i) {
                // The order is the reverse of the icorr = 1 table: the correction comes first,
                // then corrp, which holds its standard deviation here and not an abscissa.
                // observed_data calls corr_prof for exactly this combination, icorr = 2 with
                // itycorr = 2.
                items.push_back(in_of(qp::corrv(i, p)));
                items.push_back(in_of(qp::corrp(i, p)));
            }
            if (n > 0) f.need(items, "the correction values and their standard deviations");
        }
    }
    ktr::close_unit(25);
}

// The three pairs are those background_line reports as read from file, Fourier filtering and the
// 12-term polynomial. The other series, nb = 4 or 5 with sb = -1, give false, so a change to the
// codes has to be made in both functions.
bool background_from_file(int p) {
    const int nb = qp::nbckgd(p);
    const int sb = qp::isbac(p);
    return (nb == 1 && sb == 1) || (nb == 2 && sb == -1) || (nb == 3 && sb == -1);
}

// The report narrows in stages: a run of integrated intensities ends after the radiation and
// correction lines, a single-crystal pattern in another run ends after the weights, and a powder
// pattern goes on to background and profile. The calls also set shared values (i_ray, ipl, the
// profile tables), so this is not a pure printing routine.
void write_conditions(int p) {
    ktr::write_fmt(listing, "(/,a,i3,/)", " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:", p);
    ktr::write_fmt(summary, "(/,a,i3,/)", " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:", p);
    radiation_lines(p);
    if (qp::icorr(p) != 0) both(" => Intensities corrections in file *.cor");
    if (qp::icryg != 0) return;

    const int job = qp::jobtyp(p);
    if (job == 2) {
        // Job 2 has no branch in radiation_lines, so the X-ray mark is set here, ahead of the
        // geometry test that depends on it.
        read_pcr_mod::i_ray(p) = 1;
        line(" => Pattern calculation, X-ray");
    }
    if (read_pcr_mod::i_ray(p) == 1 && !geometry_line(qp::ilor(p)).empty()) both(geometry_line(qp::ilor(p)));
    if (!abscissa_line(qp::ixunit(p)).empty()) both(abscissa_line(qp::ixunit(p)));
    if (std::abs(job) == 3) line(" => Pattern calculation, Neutrons");
    // Job codes from -4 to 4 pass. The test is reached only when icryg is 0, because the other
    // runs have already returned.
    if (std::abs(job) > 4) qi::stop_cond(" Invalid JOBTYP ", 1);
    ktr::write_fmt(listing, "(a,/)", " => Title:" + shown_title());
    // The count is shown without its sign, as nscat may be negative.
    ktr::write_fmt(listing, "(a,i4,/,a,i4,/,a,i4)", " => Number of phases: ", qp::nphase,
                   " => Number of excluded regions: ", qp::nexcrg(p), " => Number of scattering factors supplied: ",
                   std::abs(qp::nscat(p)));
    switch (qp::nori(p)) {
    case 1: line(" => March-Dollase model for preferred orientation"); break;
    case 2: line(" => Multi-axial March-Dollase model for preferred orientation"); break;
    case 3: line(" => Multi-axial March-Dollase-Wright model for preferred orientation"); break;
    default: break;
    }
    weighting_lines(p);
    if (qi::cry_pat(p)) return;
    line(" => Asymmetry correction as in J.Appl.Cryst. 26,128(1993)");
    background_line(p);
    // The number is written in a field of four, so function 7 reads "The    7th" and function -4
    // "The   -4th".
    const std::string npr = ktr::format("(a,i4,a)", " => The ", qp::nprof(p), "th default profile function was selected");
    both(npr);
    profile_lines(p);
}

} // namespace qm_running_output
