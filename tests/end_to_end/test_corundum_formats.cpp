// The corundum example refined from its pattern in two other formats: the
// points of examples/al2o3.xy (20 to 120 degrees by 0.02, integer counts)
// written here as a PANalytical XRDML file (split into two scans whose
// counts add up to the pattern) and as a UDF file (eight counts a line),
// and the control file switched to the PANalytical format (Ins = 13).  All
// three runs end normally; the XRDML and UDF runs give the same points, so
// every value of their run-parameter files is the same to the last digit;
// and they refine to the values of the run from the X-Y file within a
// small fraction of each standard deviation.  (The X-Y file asks for a
// constant step, and its reader takes the counts from a spline through the
// points at the grid abscissae, computed apart from the abscissae as read:
// on the steep flanks of the peaks a count moves by a few tenths, and the
// agreement factors of that run differ in their last printed decimal.)
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"
#include "cycles/QM_Output_Cycles_Rpa.h"

namespace {

namespace qoc = qm_output_cycles;
namespace ktr = krsl_text_records;

class CorundumFormats : public krsl_test::folder_test {
protected:
    struct point {
        float x;
        int count;
    };
    // The points of the shipped X-Y file (its heading lines passed over).
    static std::vector<point> shipped_points() {
        const std::vector<std::string> lines =
            krsl_test::lines_of(krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3.xy"));
        std::vector<point> p;
        for (const std::string& l : lines) {
            point q{};
            if (l.empty() || l[0] == '!' || ktr::read_free(l, q.x, q.count) != 0) continue;
            p.push_back(q);
        }
        return p;
    }
    // Runs quelmark al2o3 <data> in a folder of its own, with the control
    // file whose Ins is `ins`; returns the run-parameter records.
    std::vector<qoc::rpa_record_type> run(const std::string& folder, const std::string& data_name,
                                          const std::string& data, const std::string& ins) {
        const std::filesystem::path d = dir / folder;
        std::filesystem::create_directories(d);
        std::string pcr = krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3.pcr");
        const std::string flags = "   0   0   1   0   0   0   0   0   0   1  10   1";
        const std::size_t k = pcr.find(flags);
        EXPECT_NE(k, std::string::npos);
        if (k != std::string::npos) pcr.replace(k + flags.size() - 6, 2, ins);
        std::ofstream(d / "al2o3.pcr") << pcr;
        std::ofstream(d / data_name) << data;
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3", data_name});
        std::string tail;
        for (std::size_t i = o.console.size() > 5 ? o.console.size() - 5 : 0; i < o.console.size(); ++i)
            tail += "\n" + o.console[i];
        EXPECT_EQ(o.status, 0) << folder << tail;
        std::vector<qoc::rpa_record_type> records;
        EXPECT_EQ(qoc::read_rpa_records(krsl_test::lines_of(krsl_test::slurp(d / "al2o3.rpa")), records), "");
        return records;
    }
};

TEST_F(CorundumFormats, XrdmlAndUdfFilesOfThePatternRefineToTheSameValues) {
    const std::vector<point> p = shipped_points();
    ASSERT_EQ(p.size(), 5001u);
    ASSERT_FLOAT_EQ(p.front().x, 20.0f);
    ASSERT_FLOAT_EQ(p.back().x, 120.0f);

    // XRDML: two scans over the same range, the first with the counts
    // halved (rounded down), the second with the rest.
    std::string scan1, scan2;
    for (std::size_t i = 0; i < p.size(); ++i) {
        scan1 += (i ? " " : "") + std::to_string(p[i].count / 2);
        scan2 += (i ? " " : "") + std::to_string(p[i].count - p[i].count / 2);
    }
    std::string xrdml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xrdMeasurements status=\"Completed\">\n"
                        "\t<xrdMeasurement measurementType=\"Scan\" status=\"Completed\">\n";
    for (const std::string* s : {&scan1, &scan2})
        xrdml += "\t\t<scan>\n\t\t\t<dataPoints>\n\t\t\t\t<positions axis=\"2Theta\" unit=\"deg\">\n"
                 "\t\t\t\t\t<startPosition>20.0000</startPosition>\n\t\t\t\t\t<endPosition>120.0000</endPosition>\n"
                 "\t\t\t\t</positions>\n\t\t\t\t<intensities unit=\"counts\">" +
                 *s + "</intensities>\n\t\t\t</dataPoints>\n\t\t</scan>\n";
    xrdml += "\t</xrdMeasurement>\n</xrdMeasurements>\n";

    // UDF: the header, then the counts in fields of eight columns, eight a line.
    std::string udf = "SampleIdent,corundum,/\nLabdaAlpha1,          1.54056,/\n"
                      "DataAngleRange,   20.0000,  120.0000,/\nScanStepSize,    0.020,/\nRawScan\n";
    for (std::size_t i = 0; i < p.size(); ++i)
        udf += ktr::format("(i8)", p[i].count) + (i + 1 == p.size() ? ",/\n" : (i % 8 == 7 ? ",\n" : ","));

    const auto xy = run("xy", "al2o3.xy", krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3.xy"), "10");
    const auto xr = run("xrdml", "al2o3.xrdml", xrdml, "13");
    const auto ud = run("udf", "al2o3.udf", udf, "13");
    ASSERT_FALSE(xy.empty());
    ASSERT_EQ(xr.size(), xy.size());
    ASSERT_EQ(ud.size(), xy.size());
    int compared = 0;
    for (std::size_t r = 0; r < xy.size(); ++r) {
        SCOPED_TRACE(xy[r].tag);
        ASSERT_EQ(xr[r].tag, xy[r].tag);
        ASSERT_EQ(ud[r].tag, xy[r].tag);
        ASSERT_EQ(xr[r].reals.size(), xy[r].reals.size());
        ASSERT_EQ(ud[r].reals, xr[r].reals); // the same points: the same refinement
        ASSERT_EQ(ud[r].sigmas, xr[r].sigmas);
        ASSERT_EQ(ud[r].ints, xr[r].ints);
        for (std::size_t k = 0; k < xy[r].reals.size(); ++k) {
            // A refined value within 2 % of its standard deviation; an
            // agreement factor (no standard deviation) within one unit of its
            // last printed decimal (the third) per unit of its size.
            const float sigma = k < xy[r].sigmas.size() ? xy[r].sigmas[k] : 0.0f;
            const float tol = sigma > 0.0f ? 0.02f * sigma : 1.1e-3f * std::max(1.0f, std::fabs(xy[r].reals[k]));
            EXPECT_NEAR(xr[r].reals[k], xy[r].reals[k], tol) << "record " << r << " value " << k;
            ++compared;
        }
    }
    EXPECT_GT(compared, 40);
}

} // namespace
