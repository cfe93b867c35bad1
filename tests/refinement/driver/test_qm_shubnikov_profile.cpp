// A profile-matching run (Jbt 2, Jvi 10) of a phase whose magnetic space
// group, Pn'ma' (BNS 62.448), is given by its group block: once in the
// operator form, once in the four-line form that names the group of the
// database.  The run goes from the control file to its final calculation
// in the program's own process (the corundum pattern al2o3.xy serves as
// the observed data: profile matching fits any pattern), and the
// reflections it generates for the phase are those that the group allows
// (not absent both as nuclear and as magnetic reflections), the same for
// the two forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>

#include "io_formats/KRSL_IO_Formats.h"
#include "model/QM_Globals.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "reflections/QM_Reflections.h"
#include "io/QM_InOut.h"
#include "driver/Quelmark_Sub.h"
#include "refinement/test_refinement_support.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qs = quelmark_sub;

const char* const head = R"(COMM A Shubnikov phase in profile matching
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   0   5   1   0   0   0   0   0   1   0   0   0   0   0   0   0   0   0   0
!
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   0   0   0   0   0   0  10   0   0   0   0   0   0
!
! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1
 1.540560 1.540560  0.00000   60.000 20.0000  0.7897  0.0000    0.00    0.0000  0.0000
!
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
  2  0.10  1.00  1.00  1.00  1.00     20.0000   0.020000   120.0000   0.000   0.000
!
!
    1    !Number of refined parameters
!
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1
  0.00000   11.0  0.00000    0.0  0.00000    0.0 1.540560    0.00   0
!   Background coefficients/codes  for Pattern#  1  (Polynomial of 6th degree)
     70.000    -15.0000     10.0000      0.0000      0.0000      0.0000
       0.00        0.00        0.00        0.00        0.00        0.00
!-------------------------------------------------------------------------------
!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00
!-------------------------------------------------------------------------------
A magnetic phase
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   0   0   0 0.0 0.0 1.0   2   0   2   0   0         0.000   0   5   1
!Jvi Jdi Hel Sol Mom Ter  Brind   RMua   RMub   RMuc  Jtyp  Nsp_Ref Ph_Shift N_Domains
  10   0   0   0   0   0  1.0000  0.0000  0.0000  0.0000   0     0     0     0
!
)";

const char* const operator_block = R"(Pn'ma'       number: 62.448      <--Magnetic Space Group (BNS symbol and number)
Transform to standard: a,b,c;0,0,0   <--Basis transformation from the current setting to the standard
Parent Space Group: Pnma  IT_number:   62  <--Parent space group
Transform from Parent: a,b,c;0,0,0   <--Basis transformation from the parent
   N_Clat  N_Anticlat
   4  2  0  0
! Symmetry operators
SYMM x,y,z u,v,w +1
SYMM -x+1/2,-y,z+1/2 u,v,-w -1
SYMM -x,y+1/2,-z -u,v,-w +1
SYMM x+1/2,-y+1/2,-z+1/2 -u,v,w -1
)";

const char* const database_block = R"(Pn'ma'       number: 62.448      <--Magnetic Space Group (BNS symbol and number)
Transform to standard:  a,b,c;0,0,0    <--Basis transformation from the current setting to the standard
Parent Space Group: Pnma  IT_number:   62  <--Nonmagnetic Parent Group
Transform from Parent:  a,b,c;0,0,0    <--Basis transformation from the parent
)";

const char* const tail = R"(!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  1.0000000    0.40000   0.00000   0.00000   0.00000   0.00000       0
      0.00000     0.000     0.000     0.000     0.000     0.000
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
   0.010000  -0.005000   0.015000   0.000000   0.000000   0.000000   0.000000    0
      0.000      0.000      0.000      0.000      0.000      0.000      0.000
!     a          b         c        alpha      beta       gamma      #Cell Info
   5.500000   7.700000   5.400000  90.000000  90.000000  90.000000
    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000
     0.00     0.00     0.00     0.00     0.00     0.00
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
     20.000      120.000       1
)";

using hkl_set = std::set<std::tuple<int, int, int>>;

class ShubnikovProfileMatching : public quelmark_test::run_folder_test {
protected:
    // Runs the control file with the group block; the reflections of the
    // phase at the final calculation.
    hkl_set run(const std::string& block, bool& finished) {
        krsl_test::spit(dir / "shub.pcr", std::string(head) + block + tail);
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3.xy", dir / "al2o3.xy",
                                   std::filesystem::copy_options::overwrite_existing);
        krsl_text_records::fstring<512> command("shub al2o3.xy");
        qi::take_command_tokens(command);
        qi::file_error = false;
        catch_messages();
        hkl_set found;
        finished = false;
        qs::run_stages = qs::built_stages();
        qs::run_stages.final_calcn_output = [&](int) {
            finished = true;
            for (int j = 1; j <= qp::num_refl(1, 1); ++j) {
                const auto c = reflections_mod::decode_irefs(qp::irefs(j, 1));
                if (c.phase == 1) found.insert({c.h, c.k, c.l});
            }
            group = qp::mspg(1);
        };
        qs::quelmark(0);
        krsl_text_records::close_all_units();
        return found;
    }
    krsl_crystallographic_symmetry::magnetic_space_group_type group;
    const krsl_test::scoped_environment quelmark_dir{"QUELMARK", KRSL_QUELMARK_DIR};
};

TEST_F(ShubnikovProfileMatching, OperatorAndDatabaseBlocksRunWithTheReflectionsOfTheGroup) {
    bool finished = false;
    const hkl_set by_operators = run(operator_block, finished);
    ASSERT_TRUE(finished) << "the run with the operator block did not reach its final calculation";
    EXPECT_EQ(group.multiplicity, 8);
    EXPECT_EQ(group.magnetic_type, 3);
    const hkl_set by_database = run(database_block, finished);
    ASSERT_TRUE(finished) << "the run with the database block did not reach its final calculation";
    EXPECT_EQ(group.bns_number.trimmed(), "62.448");
    ASSERT_FALSE(by_operators.empty());
    // One reflection of each set of equivalents (h R and -h R, R the
    // rotations of the group): the two lists hold the same sets, whichever
    // representative the order of the operators makes each list take.
    auto classes = [&](const hkl_set& list) {
        hkl_set out;
        for (const auto& [h, k, l] : list) {
            std::tuple<int, int, int> best{-999, -999, -999};
            for (long n = 1; n <= group.multiplicity; ++n) {
                const auto& r = group.operators(n).rot;
                const int a = h * r(1, 1) + k * r(2, 1) + l * r(3, 1), b = h * r(1, 2) + k * r(2, 2) + l * r(3, 2),
                          c = h * r(1, 3) + k * r(2, 3) + l * r(3, 3);
                best = std::max({best, std::tuple<int, int, int>{a, b, c}, std::tuple<int, int, int>{-a, -b, -c}});
            }
            out.insert(best);
        }
        return out;
    };
    EXPECT_EQ(by_operators.size(), by_database.size());
    EXPECT_TRUE(classes(by_operators) == classes(by_database));

    // Every reflection is allowed by the group; the ones of Pnma's
    // conditions (0kl: k+l = 2n) that are missing as nuclear reflections
    // appear through the magnetic structure factor.
    int magnetic_only = 0;
    for (const auto& [h, k, l] : by_database) {
        const krsl_math_3d::vec3_i v{h, k, l};
        const bool nuclear = krsl_reflections_utilities::hkl_absent_sh(v, group);
        const bool magnetic = krsl_reflections_utilities::mhkl_absent(v, group);
        EXPECT_FALSE(nuclear && magnetic) << h << " " << k << " " << l;
        if (nuclear) ++magnetic_only;
    }
    EXPECT_GT(magnetic_only, 0);
}

} // namespace
