// krsl_superspacegroups: the listing of a superspace group.
#include <string>
#include <vector>

#include "superspace/KRSL_SuperSpaceGroups.h"

namespace krsl_superspacegroups {

namespace ktr = krsl_text_records;
namespace ra = krsl_rational_arithmetic;
namespace rgr = krsl_rational_groups;

namespace {

// The items of a text list as output items of a formatted write.
std::vector<ktr::out_item> items_of(const std::vector<std::string>& texts) {
    std::vector<ktr::out_item> items;
    items.reserve(texts.size());
    for (const std::string& t : texts) items.push_back(ktr::detail::out_of(t));
    return items;
}

// Drops each blank wherever it stands, not only at the ends, so fields padded to a fixed width
// close up into one compact text.
std::string without_blanks(std::string_view s) {
    std::string r;
    for (char c : s)
        if (c != ' ') r += c;
    return r;
}

} // namespace

// Writes the listing to unit lun_opt. The header is written in each case; full adds the centring
// vectors and lists operators up to multip instead of numops; kinfo may be null, which leaves out
// the modulation block.
void write_ssg(const superspacegroup_type& ssg, std::optional<int> lun_opt, bool full, bool x1x2x3_typ,
               const kvect_info_type* kinfo) {
    const int lun = lun_opt.value_or(6);
    const auto text = [&](std::string_view label, std::string_view value) {
        ktr::write_fmt(lun, "(a,a)", label, ktr::trim(value));
    };
    const auto count = [&](std::string_view label, std::int32_t value) {
        ktr::write_fmt(lun, "(a,i3)", label, static_cast<int>(value));
    };
    ktr::write_fmt(lun, "(/,a)", "        Information on SuperSpace Group: ");
    ktr::write_fmt(lun, "(a,/)", "        ------------------------------- ");
    text(" =>   Number of Space group: ", ssg.ssg_nlabel);
    text(" => SuperSpace Group Symbol: ", ssg.ssg_symb);
    text(" =>    Bravais Class Symbol: ", ssg.ssg_bravais);
    text(" =>      Parent Space Group: ", ssg.parent_spg);
    text(" =>             Point group: ", ssg.pg);
    text("                 Laue class: ", ssg.laue);
    // The two transformations are listed only for a group outside its standard setting.
    if (!ssg.standard_setting) {
        text(" =>     Transf. from Parent: ", ssg.trn_from_parent);
        text(" =>     Transf. to Standard: ", ssg.trn_to_standard);
    }
    count(" =>           Magnetic Type: ", ssg.mag_type);
    text(" =>          Centrosymmetry: ", ssg.centre);
    ktr::write_fmt(lun, "(a,a)", " =>         Bravais Lattice: ", "  " + ssg.spg_lat.str());
    count(" => Number of  Parent Group: ", ssg.parent_num);
    count(" => Number of Bravais Class: ", ssg.bravais_num);
    count(" => Number of q-vectors (d): ", ssg.nk);
    // A negative num_lat is shown as 0.
    count(" =>   # of Centring Vectors: ", std::max(ssg.num_lat, 0));
    count(" => # Anti-Centring Vectors: ", ssg.num_alat);
    count(" =>  Reduced Number of S.O.: ", ssg.numops);
    count(" =>    General multiplicity: ", ssg.multip);
    // Three space coordinates plus one internal coordinate per modulation vector.
    const long ncoord = ssg.nk + 3;
    // The limit of 14 belongs to the format (15a5) below: the opening bracket and 14 coordinates
    // fill its 15 fields, so the whole centre fits in the first record.
    if (ssg.centred == 0 && ssg.centre_coord.allocated() && ncoord >= 1 && ncoord <= 14 &&
        ssg.centre_coord.size() >= ncoord) {
        std::vector<std::string> items{"("};
        for (long i = 1; i <= ncoord; ++i)
            items.push_back(ra::rational_text(ssg.centre_coord(ssg.centre_coord.lbound() + i - 1)) +
                            (i < ncoord ? "," : ")"));
        std::string work(100, ' ');
        std::vector<std::string> recs;
        // Each item is set right-justified in five columns and the blanks are removed afterwards.
        // For nk = 1 the texts 1/4, 0, 0 and 1/2 end up as (1/4,0,0,1/2).
        ktr::format_records("(15a5)", items_of(items), recs);
        if (!recs.empty()) work = recs.front();
        ktr::write_fmt(lun, "(a)", " =>               Centre at: " + without_blanks(work));
    }
    // The block is entered on ssg.nk but loops over kinfo->nk, so kinfo has to belong to this
    // group.
    if (kinfo && ssg.nk > 0) {
        count(" => List Modulation vectors: ", kinfo->nk);
        ktr::write_line(lun, "    n      kx        ky        kz     nharm   sintl-max");
        for (long k = 1; k <= kinfo->nk; ++k)
            ktr::write_fmt(lun, "(i5,3f10.5,i8,f12.5)", static_cast<int>(k), kinfo->kv(1, k), kinfo->kv(2, k),
                           kinfo->kv(3, k), static_cast<int>(kinfo->nharm(k)), kinfo->sintl_lim(k));
        if (kinfo->nq > 0) {
            // The two blanks at offset 10 are a slot for the repeat count of i2, filled by a text
            // of exactly two characters. With nk = 2 the format becomes (a,i2.2,a, 2i2,a). Any
            // edit of this string must keep the offset in step.
            std::string fmt = "(a,i2.2,a,  i2,a)";
            const std::string nk2 = ktr::format("(i2)", static_cast<int>(ssg.nk));
            fmt.replace(10, 2, nk2);
            count(" => List of q_coefficients (Harmonics): ", kinfo->nq);
            // Keeps the row index inside the first extent of q_coeff.
            const long nkq = std::min<long>(ssg.nk, kinfo->q_coeff.size(1));
            for (long j = 1; j <= kinfo->nq; ++j) {
                std::vector<int> q;
                for (long i = 1; i <= nkq; ++i) q.push_back(kinfo->q_coeff(i, j));
                ktr::write_fmt(lun, fmt, "    q_", static_cast<int>(j), "  [", q, " ]");
            }
        }
        ktr::write_line(lun, " ");
    }
    if (full && ssg.num_lat > 0) {
        // A page of 192 lines of 100 columns, two vectors to a line, which holds at most 384
        // vectors.
        std::vector<std::string> lines(192, std::string(100, ' '));
        std::string fmt = "(a,i2,a,   a)";
        // The three blanks at offset 8 take the number of components, so ncoord = 4 gives (a,i2,a,
        // 4a).
        fmt.replace(8, 3, ktr::format("(i3)", static_cast<int>(ncoord)));
        count(" =>        Centring vectors: ", ssg.num_lat);
        std::size_t current = 0;
        // Stops at the stated count, at the columns held in lat_tr or when the page is full,
        // whichever comes first.
        for (long r = 1; r <= ssg.num_lat && r <= ssg.lat_tr.size(2) && current < lines.size(); ++r) {
            std::vector<std::string> texts{" => Latt("};
            std::vector<ktr::out_item> items;
            const int rr = static_cast<int>(r);
            const std::string close = "): ";
            std::vector<std::string> comps;
            for (long i = 1; i <= ncoord && i <= ssg.lat_tr.size(1); ++i)
                comps.push_back(ra::rational_text(ssg.lat_tr(i, r)) + " ");
            items.push_back(ktr::detail::out_of(texts[0]));
            items.push_back(ktr::detail::out_of(rr));
            items.push_back(ktr::detail::out_of(close));
            for (const std::string& c : comps) items.push_back(ktr::detail::out_of(c));
            std::vector<std::string> recs;
            ktr::format_records(fmt, items, recs);
            const std::string part = ktr::padded(recs.empty() ? std::string() : recs.front(), 50);
            // Odd vectors go to the left half and even ones to the right half; the line advances
            // only after an even one. Vector 3 therefore starts lines[1] at column 0.
            lines[current].replace(r % 2 == 1 ? 0 : 50, 50, part);
            if (r % 2 == 0) ++current;
        }
        // The bound includes current because an odd count leaves that line half filled. After an
        // even count it is still blank and is written as a spacer: 4 vectors give two filled lines
        // and one blank. The second test matters when a full page has moved current to 192.
        for (std::size_t k = 0; k <= current && k < lines.size(); ++k) ktr::write_line(lun, lines[k]);
    }
    // The short listing relies on the first numops entries being the reduced set of operators.
    const long m = full ? ssg.multip : ssg.numops;
    for (long k = 1; k <= m && k <= ssg.symb_op.size(); ++k) {
        std::string symbol;
        // The x1x2x3 form is rebuilt from the matrix and time inversion of the operator; if op has
        // no entry k, the stored symbol is written instead.
        if (x1x2x3_typ && k <= ssg.op.size()) {
            fstring<80> s;
            rgr::get_symb_op_from_mat(ssg.op(k).mat, s, "x1x2x3", ssg.op(k).time_inv);
            symbol = s.trimmed();
        } else {
            symbol = ssg.symb_op(k).trimmed();
        }
        ktr::write_fmt(lun, "(a,i3,a)", "  Operator # ", static_cast<int>(k), "  " + symbol);
    }
}

} // namespace krsl_superspacegroups
