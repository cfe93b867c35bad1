// The rigid-body example run as a user runs it: quelmark planar_tls
// planar_tls.xy in a folder of its own with the shipped control file and
// pattern (a planar molecule of six carbon and two oxygen atoms in
// P 21 21 21, one TLS group about the ring centre; 1.6 A neutrons, simulated
// by tools/gen_planar_molecule_tls_pattern.py from its own sum over the
// operators and atoms with the TLS Debye-Waller factors).  The control file
// starts the group 3 degrees and 0.005 off in each angle and origin
// coordinate and refines them with the scale and the background: each
// refined value of the last cycle lies within three standard deviations of
// the generating one, from which the start lies more than three away.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

class RigidBodyTlsExample : public krsl_test::folder_test {};

// A value written "v(  s)" with s in units of the last decimal of v.
bool value_sigma(const std::string& text, float& v, float& s) {
    const auto open = text.find('('), close = text.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    const std::string value = text.substr(0, open);
    const auto dot = value.find('.');
    int digits = 0;
    if (dot != std::string::npos)
        for (std::size_t k = dot + 1; k < value.size() && value[k] >= '0' && value[k] <= '9'; ++k) ++digits;
    int sig = 0;
    if (krsl_text_records::read_free(value, v) != 0 ||
        krsl_text_records::read_free(text.substr(open + 1, close - open - 1), sig) != 0)
        return false;
    s = static_cast<float>(sig) * std::pow(10.0f, -static_cast<float>(digits));
    return true;
}

TEST_F(RigidBodyTlsExample, GroupRefinesBackToTheMoleculesPositionAndOrientation) {
    for (const char* f : {"planar_tls.pcr", "planar_tls.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"planar_tls", "planar_tls.xy"});
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> sum = krsl_test::lines_of(krsl_test::slurp(dir / "planar_tls.sum"));
    struct refined {
        const char* name;
        float value, sigma, truth, start;
    };
    std::vector<refined> r;
    for (std::size_t i = 0; i + 1 < sum.size(); ++i) {
        const std::string& line = sum[i];
        if (line.rfind(" C1 ", 0) != 0) continue;
        if (line.find('(') != std::string::npos) {
            // The atom line; the next one holds THETA and PHI with their deviations.
            const std::string& next = sum[i + 1];
            const auto split = next.find(')');
            ASSERT_NE(split, std::string::npos) << next;
            float v = 0, s = 0;
            ASSERT_TRUE(value_sigma(next.substr(0, split + 1), v, s)) << next;
            r.push_back({"theta", v, s, 50.0f, 47.0f});
            ASSERT_TRUE(value_sigma(next.substr(split + 1), v, s)) << next;
            r.push_back({"phi", v, s, 30.0f, 33.0f});
        } else {
            // The internal line; the next one holds X0, Y0, Z0 and CHI, each with its deviation.
            float x[8];
            ASSERT_EQ(krsl_text_records::read_free(sum[i + 1], x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]), 0)
                << sum[i + 1];
            r.push_back({"X0", x[0], x[1], 0.23f, 0.235f});
            r.push_back({"Y0", x[2], x[3], 0.31f, 0.305f});
            r.push_back({"Z0", x[4], x[5], 0.42f, 0.425f});
            r.push_back({"chi", x[6], x[7], 20.0f, 17.0f});
        }
    }
    ASSERT_EQ(r.size(), 6u);
    for (const refined& p : r) {
        SCOPED_TRACE(p.name);
        ASSERT_GT(p.sigma, 0.0f);
        EXPECT_LE(std::fabs(p.value - p.truth), 3.0f * p.sigma) << p.value << " +- " << p.sigma << ", generated " << p.truth;
        EXPECT_GT(std::fabs(p.start - p.truth), 3.0f * p.sigma) << "the start is not distinguished from the truth";
    }
}

} // namespace
