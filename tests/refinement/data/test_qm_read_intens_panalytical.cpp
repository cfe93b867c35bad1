// The PANalytical exports (data-format code 13), chosen by the extension:
// XRDML files whose scans are summed, with either tag of the counts; UDF,
// CSV and JCP files with their header values and records; the point counts
// of the published cases (UDF 5751, JCP 11 and 10); and the files refused
// with their line.
#include <gtest/gtest.h>

#include <cmath>

#include "refinement/read_intens_support.h"

using quelmark_test::has_line;
using quelmark_test::read_intens_test;
namespace qp = quelmark_params;
namespace qr = qm_read_intens;
namespace ktr = krsl_text_records;

namespace {

class PANalytical : public read_intens_test {
protected:
    // Pattern 1 read from c.csv of the text given: its messages; four points.
    std::vector<std::string> read_csv(const std::string& text) {
        catch_messages();
        write("c.csv", text);
        data(1, "c.csv", 13);
        read(1);
        EXPECT_EQ(qp::npts(1), 4);
        return messages();
    }
    // An XRDML file of scans of the counts given, from 10 to `end` degrees.
    static std::string xrdml(const std::vector<std::string>& scans, const std::string& end = "10.14") {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xrdMeasurements>\n <xrdMeasurement>\n";
        for (const std::string& c : scans)
            s += "  <scan>\n   <dataPoints>\n    <positions axis=\"2Theta\" unit=\"deg\">\n"
                 "     <startPosition>10.00</startPosition>\n     <endPosition>" +
                 end + "</endPosition>\n    </positions>\n    <intensities unit=\"counts\">" + c +
                 "</intensities>\n   </dataPoints>\n  </scan>\n";
        return s + " </xrdMeasurement>\n</xrdMeasurements>\n";
    }
};

// three_scans.xrdml: three scans of eight counts from 10.00 to 10.14 and a
// non-ambient temperature.
TEST_F(PANalytical, XrdmlScansAreSummedPointByPoint) {
    data(1, fixture("three_scans.xrdml"), 13);
    read(1);
    ASSERT_EQ(qp::npts(1), 8);
    EXPECT_EQ(qp::iconstep(1), 1);
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 10.14f);
    EXPECT_FLOAT_EQ(qp::step(1), (10.14f - 10.0f) / 7.0f);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 295.3f);
    const std::vector<float> y = {301, 322, 0, 364, 385, 406, 427, 448};
    EXPECT_EQ(column(qp::y, 1, 1, 8), y);
    for (int i = 1; i <= 8; ++i) {
        EXPECT_FLOAT_EQ(qp::var(i, 1), i == 3 ? 1.0f : y[i - 1]) << i; // a zero count has the variance 1
        EXPECT_FLOAT_EQ(qp::txv(i, 1), 10.0f + static_cast<float>(i - 1) * qp::step(1)) << i;
    }
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, "      Data from PANalytical formats"));
    EXPECT_TRUE(has_line(l, "      Extension:  .xrdml"));
    EXPECT_TRUE(has_line(l, " -> Number of scans summed:     3"));
}

TEST_F(PANalytical, XrdmlWithCountsTagsAndNoTemperature) {
    data(1, fixture("counts_tags.XRDML"), 13);
    qp::tsamp(1) = 42.0f;
    read(1);
    ASSERT_EQ(qp::npts(1), 8);
    EXPECT_EQ(column(qp::y, 1, 1, 8), (std::vector<float>{300, 320, 0, 360, 380, 400, 420, 440}));
    EXPECT_FLOAT_EQ(qp::tsamp(1), 42.0f);
}

TEST_F(PANalytical, XrdmlThreeScansOfTwoThousandCounts) {
    std::vector<std::string> scans(3);
    for (int s = 0; s < 3; ++s)
        for (int i = 1; i <= 2000; ++i) scans[static_cast<std::size_t>(s)] += (i > 1 ? " " : "") + std::to_string(i * (s + 1));
    write("big.xrdml", xrdml(scans, "50.0"));
    data(1, "big.xrdml", 13);
    read(1);
    ASSERT_EQ(qp::npts(1), 2000);
    EXPECT_FLOAT_EQ(qp::step(1), 40.0f / 1999.0f);
    for (int i : {1, 2, 1000, 2000}) EXPECT_FLOAT_EQ(qp::y(i, 1), 6.0f * static_cast<float>(i)) << i;
}

// pattern.udf: 10.00 to 10.22 by 0.02, int(11 + 1.2) = 12 counts in a record of eight and one of four.
TEST_F(PANalytical, UdfHeaderAndCounts) {
    data(1, fixture("pattern.udf"), 13);
    read(1);
    ASSERT_EQ(qp::npts(1), 12);
    EXPECT_EQ(qp::iconstep(1), 1);
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 10.22f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.02f);
    const std::vector<float> y = {500, 510, 0, 530, 540, 550, 560, 570, 580, 590, 600, 610};
    EXPECT_EQ(column(qp::y, 1, 1, 12), y);
    for (int i = 1; i <= 12; ++i) {
        EXPECT_FLOAT_EQ(qp::var(i, 1), i == 3 ? 1.0f : y[i - 1]) << i;
        EXPECT_FLOAT_EQ(qp::txv(i, 1), 10.0f + static_cast<float>(i - 1) * 0.02f) << i;
    }
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, " => Reading a profile DATA file in format: PANalytical-UDF"));
    EXPECT_TRUE(has_line(l, " -> Sample Identification: corundum test,/"));
    EXPECT_TRUE(has_line(l, " -> K-Alpha1 wavelength:    1.54060"));
    EXPECT_TRUE(has_line(l, " -> K-Alpha2 wavelength:    1.54439"));
    EXPECT_TRUE(has_line(l, " -> Ratio K-Alpha2/K-Alpha1:    0.50000"));
    EXPECT_TRUE(has_line(l, " -> Data angle range:   10.00000  10.22000"));
    EXPECT_TRUE(has_line(l, " -> Scan step size:   0.020000"));
    EXPECT_TRUE(has_line(l, " -> No. of points:    12"));
}

TEST_F(PANalytical, UdfOfTheRangeFiveToHundredTwentyHolds5751Points) {
    // 5750 + 1.2 truncated: 718 records of eight and one of seven.
    std::string s = "SampleIdent,range,/\nDataAngleRange,    5.0000,  120.0000,/\nScanStepSize,    0.020,/\nRawScan\n";
    for (int i = 1; i <= 5751; ++i) {
        s += ktr::format("(i8)", i % 997);
        s += i % 8 == 0 ? ",\n" : (i == 5751 ? ",/\n" : ",");
    }
    write("range.udf", s);
    size_model(1, 6000);
    data(1, "range.udf", 13);
    read(1);
    ASSERT_EQ(qp::npts(1), 5751);
    for (int i : {1, 8, 9, 5744, 5745, 5751}) EXPECT_FLOAT_EQ(qp::y(i, 1), static_cast<float>(i % 997)) << i;
}

// pattern.csv: six points, the header values reported and kept.
TEST_F(PANalytical, CsvPointsAndHeader) {
    data(1, fixture("pattern.csv"), 13);
    read(1);
    ASSERT_EQ(qp::npts(1), 6);
    EXPECT_EQ(qp::iconstep(1), 0);
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 10.1f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.02f);
    EXPECT_EQ(column(qp::txv, 1, 1, 6), (std::vector<float>{10.00f, 10.02f, 10.04f, 10.06f, 10.08f, 10.10f}));
    EXPECT_EQ(column(qp::y, 1, 1, 6), (std::vector<float>{300, 320.5f, 0, 360, 380, 400}));
    EXPECT_EQ(column(qp::var, 1, 1, 6), (std::vector<float>{300, 320.5f, 1, 360, 380, 400}));
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, " => Reading a profile DATA file in format: Philips_Xcelerator (csv)"));
    EXPECT_TRUE(has_line(l, " -> Title of data file: ,corundum csv test"));
    EXPECT_TRUE(has_line(l, " -> K-Alpha2 wavelength:    1.54443"));
    EXPECT_TRUE(has_line(l, " -> No. of points:     6"));
}

// The range and step of a CSV pattern are those of its points: the header's
// "Data angle range" and "Scan step size" were kept whatever the points
// said, so that an edited header gave the pattern a range or a step its
// points do not have without a word.  A header that disagrees is named at
// its line and the points are taken; one that agrees keeps its step (the
// fixture above), and a file without those lines takes the points' range.
TEST_F(PANalytical, CsvRangeAndStepAreThoseOfThePoints) {
    const std::string points = "[Scan points]\nAngle,Intensity\n10.0,300\n10.5,320\n11.0,340\n11.5,360\n";
    const struct {
        std::string header, said_range, said_step;
    } rows[] = {
        {"Data angle range,10.0000,50.0000\nScan step size,0.5000\n",
         "c.csv, line 1: WARNING: the Data angle range 10.00000 .. 50.00000 of the header is not that of the scan "
         "points, 10.00000 .. 11.50000: the range of the points is taken",
         ""},
        {"Data angle range,10.0000,11.5000\nScan step size,20000.0\n", "",
         "c.csv, line 2: WARNING: the Scan step size 20000.00000 of the header is not the mean step of the scan "
         "points, 0.50000: the step of the points is taken"},
        {"Title 1,a scan\nData angle range,-10.0000,-0.0\nScan step size,0.5000\n",
         "c.csv, line 2: WARNING: the Data angle range -10.00000 .. -0.00000 of the header", ""},
        {"Data angle range,10.0000,11.5000\nScan step size,0.5000\n", "", ""},
        {"", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.header);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        const std::vector<std::string> m = read_csv(r.header + points);
        EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
        EXPECT_FLOAT_EQ(qp::thmax(1), 11.5f);
        EXPECT_FLOAT_EQ(qp::step(1), 0.5f);
        for (const std::string& said : {r.said_range, r.said_step}) {
            if (!said.empty()) { EXPECT_TRUE(has_line(m, said)) << testing::PrintToString(m); }
        }
        if (r.said_range.empty() && r.said_step.empty()) {
            EXPECT_FALSE(has_line(m, "WARNING")) << testing::PrintToString(m);
        }
        if (!r.said_range.empty()) { EXPECT_TRUE(has_line(listing(), r.said_range)); }
    }
}

// The header of a real scan writes its range to four decimals and its step
// to a few digits, the points to eight decimals: such a header agrees with
// its points within its own rounding, is not warned about, and keeps its
// step; a header beyond that rounding is still named.
TEST_F(PANalytical, CsvHeaderRoundedAsWrittenAgreesWithItsPoints) {
    const std::string points = "[Scan points]\nAngle,Intensity\n10.00840000,300\n10.02154500,320\n"
                               "10.03469000,340\n10.04783500,360\n";
    const struct {
        std::string header;
        float step;       // the step of the pattern
        std::string said; // the warning ("" none)
    } rows[] = {
        // Four decimals of the range, three digits of the step: their rounding.
        {"Data angle range,10.0084,10.0478\nScan step size,0.0131\n", 0.0131f, ""},
        {"Data angle range,10.0084,10.0479\nScan step size,0.013\n", 0.013f,
         "c.csv, line 1: WARNING: the Data angle range 10.00840 .. 10.04790 of the header is not that of the scan points"},
        // Written in exponent form, or to more decimals than it agrees.
        {"Data angle range,1.000840E+01,1.004780E+01\nScan step size,1.31E-02\n", 0.0131f,
         "c.csv, line 1: WARNING: the Data angle range 10.00840 .. 10.04780 of the header"},
        {"Data angle range,10.0084,10.0478\nScan step size,0.01310\n", 0.013145f,
         "c.csv, line 2: WARNING: the Scan step size 0.01310 of the header is not the mean step of the scan points, "
         "0.0131"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.header);
        const std::vector<std::string> m = read_csv(r.header + points);
        EXPECT_EQ(qp::thmin(1), 10.0084f);
        EXPECT_EQ(qp::thmax(1), 10.047835f);
        EXPECT_NEAR(qp::step(1), r.step, 2.0e-7f);
        EXPECT_EQ(has_line(m, "WARNING"), !r.said.empty()) << testing::PrintToString(m);
        if (!r.said.empty()) { EXPECT_TRUE(has_line(m, r.said)) << testing::PrintToString(m); }
    }
}

TEST_F(PANalytical, CsvWithoutPointCountReadsToTheEndOfTheFile) {
    write("open.csv", "[Scan points]\nAngle,Intensity\n20.0,5\n20.5 7\n21.0,9\n\n");
    data(1, "open.csv", 13);
    read(1);
    ASSERT_EQ(qp::npts(1), 3);
    EXPECT_EQ(column(qp::txv, 1, 1, 3), (std::vector<float>{20.0f, 20.5f, 21.0f}));
    EXPECT_EQ(column(qp::y, 1, 1, 3), (std::vector<float>{5, 7, 9}));
}

// pattern.jcp: NPOINTS 11 in records at k = 1, 6 and 11.
TEST_F(PANalytical, JcpRecordsOfFiveCounts) {
    data(1, fixture("pattern.jcp"), 13);
    read(1);
    ASSERT_EQ(qp::npts(1), 11);
    EXPECT_EQ(qp::iconstep(1), 0);
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 10.2f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.02f);
    const std::vector<float> y = {700, 710, 720, 0, 740, 750, 760, 770, 780, 790, 800};
    EXPECT_EQ(column(qp::y, 1, 1, 11), y);
    for (int i = 1; i <= 11; ++i) {
        EXPECT_FLOAT_EQ(qp::var(i, 1), i == 4 ? 1.0f : y[i - 1]) << i;
        // Each record gives its first abscissa; the next four follow by DELTAX.
        const int r = (i - 1) / 5; // the record of the point
        const float x = std::vector<float>{10.0f, 10.1f, 10.2f}[static_cast<std::size_t>(r)];
        EXPECT_FLOAT_EQ(qp::txv(i, 1), x + static_cast<float>(i - 1 - 5 * r) * 0.02f) << i;
    }
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, " => Reading a profile DATA file in format: PANalytical-JCP"));
    EXPECT_TRUE(has_line(l, " -> Title:  corundum jcp test"));
    EXPECT_TRUE(has_line(l, " -> Initial angle:   10.00000"));
    EXPECT_TRUE(has_line(l, " -> Final   angle:   10.20000"));
    EXPECT_TRUE(has_line(l, " -> Scan step size:   0.020000"));
    EXPECT_TRUE(has_line(l, " -> No. of points:    11"));
}

TEST_F(PANalytical, JcpOfTenPointsKeepsSixAndLastxNeedsItsBlank) {
    // NPOINTS 10: records at k = 1 and 6; the pattern ends at the first
    // point of the last record.  "## LASTX=10.180" (no blank in column 10)
    // is not the LASTX keyword: thmax keeps its value.
    write("ten.jcp",
          "## FIRSTX= 10.000\n## LASTX=10.180\n## DELTAX= 0.020\n## NPOINTS= 10\n## XYDATA= X++<Y..Y>\n"
          "   10.000       1.000      2.000      3.000      4.000      5.000\n"
          "   10.100       6.000      7.000      8.000      9.000     10.000\n## END=\n");
    data(1, "ten.jcp", 13);
    qp::thmax(1) = 99.0f;
    read(1);
    ASSERT_EQ(qp::npts(1), 6);
    EXPECT_EQ(column(qp::y, 1, 1, 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_FLOAT_EQ(qp::thmax(1), 99.0f);
    EXPECT_FALSE(has_line(listing(), " -> Final   angle:"));
}

TEST_F(PANalytical, ExtensionChoosesTheReaderAndAnUnknownOneIsRefused) {
    // The same CSV file under extensions of the four CSV forms is read; ".CsV"
    // is none of them.
    const std::string csv = "[Scan points]\nAngle,Intensity\n20.0,5\n21.0,9\n";
    for (const char* ext : {"a.csv", "b.CSV", "c.Csv", "d.CSv"}) {
        write(ext, csv);
        data(1, ext, 13);
        read(1);
        EXPECT_EQ(qp::npts(1), 2) << ext;
    }
    expect_refused("e.CsV", csv, 13, {"e.CsV: the extension \".CsV\" is none of .csv .CSV .Csv .CSv", " =>  Program interrupted"});
}

TEST_F(PANalytical, FilesRefusedWithTheirLine) {
    const std::string pos = "<positions axis=\"2Theta\" unit=\"deg\">\n";
    struct row {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
    };
    const row rows[] = {
        {"nopos.xrdml", "<xrdMeasurement>\n</xrdMeasurement>\n",
         {" Error reading a profile XRDML-DATA file: end of file while trying to read Wavelength",
          "nopos.xrdml, line 2: the file has no element <positions axis=\"2Theta\" unit=\"deg\">"}},
        {"nostart.xrdml", pos + "</xrdMeasurement>\n",
         {" Error reading a profile XRDML-DATA file: <startPosition> string not found!"}},
        {"noend.xrdml", pos + "<startPosition>10</startPosition>\n</xrdMeasurement>\n",
         {" Error reading a profile XRDML-DATA file: <endPosition> string not found!"}},
        {"nocounts.xrdml", pos + "<startPosition>10</startPosition>\n<endPosition>11</endPosition>\n</xrdMeasurement>\n",
         {" Error reading a profile XRDML-DATA file: <counts unit=\"counts\"> string not found!"}},
        // A file cut short: before its last scan (which the sum would lack),
        // and within the counts of a scan.
        {"cut.xrdml", xrdml({"1 2 3 4 5 6 7 8", "1 2 3 4 5 6 7 8"}).substr(0, xrdml({"1 2 3 4 5 6 7 8"}).size() - 40),
         {" Error reading a profile XRDML-DATA file:",
          "cut.xrdml, line 12: the file ends before </xrdMeasurement>, the end of its measurement: it is cut short, and "
          "a scan may be missing or cut"}},
        {"cutcounts.xrdml", xrdml({"1 2 3 4 5 6 7 8"}).substr(0, xrdml({"1 2 3 4 5 6 7 8"}).find("5 6")),
         {"cutcounts.xrdml, line 10: the file ends before </xrdMeasurement>, the end of its measurement: it is cut short, "
          "and a scan may be missing or cut"}},
        {"unequal.xrdml", xrdml({"1 2 3 4 5 6 7 8", "1 2 3 4 5 6 7"}),
         {" Error reading a profile XRDML-DATA file: error reading the intensities",
          "unequal.xrdml, line 19: scan 2 holds 7 counts, scan 1 holds 8: the scans cannot be summed point by point"}},
        {"letter.xrdml", xrdml({"1 2 3 x 5 6 7 8"}),
         {" Error reading a profile XRDML-DATA file: error reading the intensities",
          "letter.xrdml, line 10: a count of scan 1 is not a finite number"}},
        {"range.xrdml", xrdml({"1 2"}, "9.0"), {"range.xrdml, line 10: the end position "}},
        {"head.udf", "SampleIdent,x,/\n", {" Error reading a profile UDF-DATA file: end of file!", "head.udf, line 1: the file ends before the line RawScan"}},
        {"step.udf", "DataAngleRange,   10.0,   11.0,/\nRawScan\n",
         {"step.udf, line 2: the header gives no DataAngleRange or no ScanStepSize before RawScan"}},
        {"cut.udf", "DataAngleRange,   10.0,   10.2,/\nScanStepSize,    0.020,/\nRawScan\n       1,       2,       3,       4,       5,       6,       7,       8,\n       9,\n",
         {"cut.udf, line 5: the line ends before count 11 of its record"}},
        {"short.udf", "DataAngleRange,   10.0,   10.2,/\nScanStepSize,    0.020,/\nRawScan\n       1,       2,       3,       4,       5,       6,       7,       8,\n",
         {" Error reading a profile UDF-DATA file: end of file!", "short.udf, line 4: the file ends after 8 of the 11 counts"}},
        {"bad.udf", "DataAngleRange,   10.0,   10.2,/\nScanStepSize,    0.020,/\nRawScan\n       1,       2,     abc,       4,       5,       6,       7,       8,\n       9,      10,      11,/\n",
         {"bad.udf, line 4: the record does not read as counts by the format (7(f8.0,1x),f8.0)"}},
        {"head.csv", "Title 1,x\n", {" Error reading a profile CSV-DATA file: end of file!", "head.csv, line 1: the file ends before the line [Scan points]"}},
        {"short.csv", "No. of points,1200\n[Scan points]\nAngle,Intensity\n20.0,5\n21.0,9\n",
         {" Error reading a profile CSV-DATA file: end of file!", "short.csv, line 5: the file ends after 2 of the 1200 points No. of points announces"}},
        {"bad.csv", "[Scan points]\nAngle,Intensity\n20.0,5\n21.0,many\n",
         {"bad.csv, line 4: the line of point 2 does not read as an angle and a count"}},
        {"order.csv", "[Scan points]\nAngle,Intensity\n20.0,5\n19.0,9\n",
         {"order.csv, line 4: the abscissae must increase: X=19.0000 follows X=20.0000 (line 3)"}},
        {"end.jcp", "## NPOINTS= 2\n## DELTAX= 0.02\n## XYDATA= X++<Y..Y>\n   10.000       1.000      2.000\n",
         {" Error reading a profile JCP-DATA file: end of file!", "end.jcp, line 4: the file ends before the line ## END="}},
        {"bad.jcp", "## NPOINTS= 2\n## DELTAX= 0.02\n## XYDATA= X++<Y..Y>\n   10.000       1.000      x.000\n## END=\n",
         {"bad.jcp, line 4: the record does not read as an angle and five counts"}},
        {"early.jcp", "## XYDATA= X++<Y..Y>\n   10.000       1.000      2.000\n## END=\n",
         {"early.jcp, line 1: the data begin before ## NPOINTS= and ## DELTAX= have been given"}},
        {"nodata.jcp", "## NPOINTS= 2\n## END=\n", {"nodata.jcp, line 2: the file has no data block ## XYDATA= X++<Y..Y>"}},
    };
    for (row r : rows) {
        r.lines.push_back(" =>  Program interrupted");
        expect_refused(r.name, r.content, 13, r.lines);
    }
}

TEST_F(PANalytical, MoreCountsThanTheCapacityAreRefused) {
    size_model(1, 6);
    write("many.xrdml", xrdml({"1 2 3 4 5 6 7 8"}));
    data(1, "many.xrdml", 13);
    const std::vector<std::string> m = stop_messages(1);
    EXPECT_TRUE(has_line(m, "many.xrdml, line 10: the pattern holds 8 points, at most 5 can be read"));
    EXPECT_EQ(m.back(), " =>  Too many points");
}

} // namespace
