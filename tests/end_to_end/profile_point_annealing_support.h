// The corundum fixture of the annealing over selected profile points: the
// profile-matching run of the corundum example (examples/al2o3.pcr, Jbt 2,
// Ipr -1) that writes the points at its peaks with the contributions of
// their reflections (al2o3.spr) and its reflection list (al2o31.hkl), and
// the folder of an annealing job (Cry 3, Ipr -1) over those points, with
// the reflections of that list in its order as powder clusters.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "end_to_end/end_to_end_support.h"
#include "end_to_end/powder_clusters_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace profile_point_annealing {

namespace fs = std::filesystem;
namespace ktr = krsl_text_records;

inline const char* const anneal_pcr = R"(COMM Corundum: simulated annealing of z(Al) and x(O) over selected profile points
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   0   0   1   0   0   0   0   0   0   0   0   0   0   2   3   0   0   0   0
!
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
  -1   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0
!
!
!NCY  Eps  R_at  R_an  R_pr  R_gl
  1  0.05  1.00  1.00  1.00  1.00
!
    2    !Number of refined parameters
!-------------------------------------------------------------------------------
!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00
!-------------------------------------------------------------------------------
Al2O3 corundum
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   2   0   0 0.0 0.0 0.0   0   4   0   0   0       0.000   0   0   0
!
R -3 c                   <--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
Al     AL     0.00000  0.00000  0.35000  0.50000  0.33333   0   0   0    0
                  0.00     0.00    11.00     0.00      0.00
O      O      0.31000  0.00000  0.25000  0.50000  0.50000   0   0   0    0
                 21.00     0.00     0.00     0.00      0.00
!-------> Profile Parameters for Pattern #  1
! Scale Factors
  0.0055  0.0000  0.0000  0.0000  0.0000  0.0000   1
     0.000   0.000   0.000   0.000   0.000   0.000
! Extinction Parameters
  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000   1
   0.000   0.000   0.000   0.000   0.000   0.000   0.000
!     a          b         c        alpha      beta       gamma      #Cell Info
   4.758910   4.758910  12.991050  90.000000  90.000000 120.000000
    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000
! x-Lambda/2
  0.00000
  0.00
! Limits for selected parameters (+ steps & BoundCond for Simulated Annealing):
   1      0.3000      0.4000      0.0100   1  Z_Al
   2      0.2500      0.3500      0.0100   1  X_O
!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf  Seed_Random
  5.00000   0.9000  0.00010       40        2        0        12345
! NCyclM   Nsolu Num_Ref Nscalef  NAlgor
      20       3      43       1       0
! ISwap     Var-Real/Imag
       0       0
)";

inline std::vector<std::string> lines(const fs::path& f) { return krsl_test::lines_of(krsl_test::slurp(f)); }

// The profile-matching run of the corundum example with Ipr -1: its
// selected points and its reflection list.
inline fs::path profile_run(const fs::path& dir) {
    const fs::path d = end_to_end::example_folder(dir, "profile", {"al2o3.pcr", "al2o3.xy"});
    end_to_end::replace_in(d / "al2o3.pcr", "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0",
                           "  -1   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0");
    end_to_end::replace_in(d / "al2o3.pcr", "   0   5   1   0   0   0   0   0   1   0   0   0   0   0   0   0   0   0   0",
                           "   0   5   1   0   0   0   0   0   1   0   0   0   0   0   0   0   0   0   1");
    end_to_end::replace_in(d / "al2o3.pcr", "   2   0   0 0.0 0.0 1.0   0   0   0   0   0",
                           "   2   0   0 0.0 0.0 1.0   2   0   0   0   0");
    EXPECT_EQ(krsl_test::run_program(QUELMARK_EXE, d, {"al2o3", "al2o3.xy"}).status, 0);
    return d;
}

// The annealing folder: the points, the control file, and the reflections
// of the profile run's list (h k l mult I sigma 2theta hw) as powder
// clusters h k l I sigma code 0 0 2theta, in the list's order.
inline fs::path anneal_folder(const fs::path& dir, const std::string& sub, const fs::path& profile) {
    const fs::path d = dir / sub;
    fs::create_directories(d);
    fs::copy_file(profile / "al2o3.spr", d / "al2o3.spr");
    krsl_test::spit(d / "al2o3.pcr", anneal_pcr);
    end_to_end::powder_clusters_from_list(profile / "al2o31.hkl", d / "al2o3.int",
                                          "Corundum reflections of the profile run, in its order", "0.7897");
    return d;
}

} // namespace profile_point_annealing
