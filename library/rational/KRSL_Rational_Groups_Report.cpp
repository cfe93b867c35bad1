// krsl_rational_groups: the report of a group.
#include <string>
#include <vector>

#include "rational/KRSL_Rational_Groups.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_rational_groups {

namespace ktr = krsl_text_records;
namespace ra = krsl_rational_arithmetic;

namespace {

// One bracketed record: the label, then each entry as its text and a blank
// (ten to a record), then the closing bracket.
void write_bracketed(int lun, std::string_view label, cvec_view<rational> v, long n) {
    std::vector<std::string> texts;
    // Two places beyond the entries, for the label and the closing bracket.
    texts.reserve(static_cast<std::size_t>(n) + 2);
    texts.emplace_back(label);
    // The shorter of n and the vector ends the loop, so a short vector gives fewer entries and not
    // a read past its end.
    for (long k = 1; k <= n && k <= v.size(); ++k) texts.push_back(ra::rational_text(v(k)) + " ");
    texts.emplace_back("]");
    // Items are made only once texts is complete, so no later push_back can move a string after an
    // item was made from it.
    std::vector<ktr::out_item> items;
    items.reserve(texts.size());
    for (const std::string& t : texts) items.push_back(ktr::detail::out_of(t));
    // With three entries the unit takes five items: the label, three texts and the bracket.
    ktr::write_format_unit(lun, "(11a)", items);
}

} // namespace

void print_group(const spg_type& grp, std::optional<int> lun_opt) {
    const int lun = lun_opt.value_or(6);
    // The operator matrix has one more row and column than the space, for the translation:
    // operators of order 4 act in 3 dimensions, and each vector below is printed with nd entries.
    const std::int32_t nd = grp.d - 1;
    ktr::write_line(lun, "    General Space Group");
    ktr::write_line(lun, "    -------------------");
    // The labels of both helpers are padded to the same width, so that the values start in one
    // column; a new label must keep that width.
    const auto count = [&](std::string_view label, std::int32_t value) {
        ktr::write_fmt(lun, "(a,i4)", label, static_cast<int>(value));
    };
    const auto text = [&](std::string_view label, const std::string& value) {
        ktr::write_fmt(lun, "(2a)", label, value);
    };
    count("                  Op-Dimension: ", grp.d);
    count("               Space-Dimension: ", nd);
    count("                  Multiplicity: ", grp.multip);
    count("                       MagType: ", grp.mag_type);
    count("                        NumOps: ", grp.numops);
    count("                       Centred: ", grp.centred);
    count("                       Num_Lat: ", grp.num_lat);
    count("                      Num_aLat: ", grp.num_alat);
    text("  Crystallographic Point group: ", grp.pg);
    text("                    Laue class: ", grp.laue);
    count("            Space Group number: ", grp.numspg);
    count("        Shubnikov Group number: ", grp.numshu);
    text("            Space Group symbol: ", grp.spg_symb);
    text("        Shubnikov Group symbol: ", grp.shu_symb);
    text("       To Standard Space Group: ", grp.to_std_spg);
    text("   To Standard Shubnikov Group: ", grp.to_std_shu);
    if (!ktr::trim(grp.generators_list).empty()) text("               Generators List: ", grp.generators_list);
    // The value 1 means that there are no centre coordinates to print; with each other value the
    // first nd entries of the vector are written.
    if (grp.centred == 1)
        ktr::write_line(lun, "                  Centre_coord: none!");
    else
        write_bracketed(lun, "                  Centre_coord: [ ", grp.centre_coord, nd);
    // Same rule as for centred, applied to the anti-centre and its own vector.
    if (grp.anticentred == 1)
        ktr::write_line(lun, "             Anti-Centre_coord: none!");
    else
        write_bracketed(lun, "             Anti-Centre_coord: [ ", grp.anticentre_coord, nd);
    const auto translations = [&](std::string_view title, const array2<rational>& tr, std::int32_t count_tr) {
        // Leaving here keeps the title out of the report and the array untouched when the group
        // has no such translations.
        if (count_tr <= 0) return;
        ktr::write_line(lun, "");
        ktr::write_line(lun, title);
        const cmat_view<rational> t(tr);
        // Each column is one translation, and the count stored in the group is held to the columns
        // the array really has.
        for (long i = 1; i <= count_tr && i <= t.cols(); ++i)
            write_bracketed(lun, "             [ ", t.col(i), nd);
    };
    translations("        Centring translations:", grp.lat_tr, grp.num_lat);
    translations("            Anti-translations:", grp.alat_tr, grp.num_alat);
    ktr::write_line(lun, "");
    ktr::write_line(lun, "  Complete list of symmetry operators:");
    // Both the multiplicity and the length of the symbol list bound the index, so a group with
    // fewer symbols than operators prints just those it has.
    for (std::int32_t i = 1; i <= grp.multip && i <= grp.symb_op.size(); ++i)
        ktr::write_fmt(lun, "(i5,2a)", static_cast<int>(i), "  ->  ", grp.symb_op(i).trimmed());
}

} // namespace krsl_rational_groups
