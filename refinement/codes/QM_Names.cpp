// quelmark_names_mod: the naming walk, the list of all names, and the
// builders of the names of atom, propagation-vector, magnetic-domain,
// phase-and-pattern and pattern values.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes.h"
#include "codes/QM_Codes_Walk.h"
#include "io/QM_InOut.h"
#include "codes/QM_Names.h"

namespace quelmark_names_mod {

namespace ktr = krsl_text_records;
using namespace quelmark_params;

namespace {

std::string num(int k) { return ktr::format("(i0)", k); }

// Stores a built name.  A name longer than the text it goes into cannot be
// written: the text keeps what fits, and its end shows " ..?" (the marker
// takes the last four places when the text is full), so that a cut name is
// never taken for a whole one.
void store(ktr::text_out name, std::string_view text) {
    if (text.size() <= name.room()) {
        name.assign(text);
        return;
    }
    static constexpr std::string_view marker = " ..?";
    const std::size_t room = name.room();
    if (room < marker.size()) {
        name.assign(marker.substr(marker.size() - room));
        return;
    }
    std::string kept = ktr::trim(text.substr(0, room));
    if (kept.size() + marker.size() > room) kept.resize(room - marker.size());
    name.assign(kept + std::string(marker));
}

// The suffix of an atom, vector or domain name: "_ph" and the phase.
std::string phase_tail(int iph) { return "_ph" + num(iph); }

// ---- atom values -------------------------------------------------------------------------------

// Values 6 .. 11 of a phase type, without basis functions or helix.
std::string_view moment_stem(int type, float switch_value, int j) {
    static constexpr std::string_view cartesian[6] = {"Rx_", "Ry_", "Rz_", "Ix_", "Iy_", "Iz_"};
    static constexpr std::string_view spherical[6] = {"Rmom_", "RPhi_", "RThet_", "Imon_", "IPhi_", "IThet_"};
    static constexpr std::string_view conical[6] = {"Rmom_", "RPhi_", "Mphas_", "PhCon_", "ThCon_", "PhiIn_"};
    static constexpr std::string_view modes_spherical[6] = {"Rmom_", "RPhi_", "RThet_", "Dm_In_", "TheIn_", "PhiIn_"};
    static constexpr std::string_view modes_cartesian[6] = {"Rx_", "Ry_", "Rz_", "Dm_In_", "TheIn_", "PhiIn_"};
    static constexpr std::string_view super_cartesian[6] = {"Mx_", "My_", "Mz_", "Dm_In_", "TheIn_", "PhiIn_"};
    static constexpr std::string_view super_spherical[6] = {"Mom_", "Mphi_", "MTheta_", "Dm_In_", "TheIn_", "PhiIn_"};
    static constexpr std::string_view other[6] = {"Rmom_", "ThRGB_", "PhRGB_", "Dm_In_", "TheIn_", "PhiIn_"};
    const std::size_t k = static_cast<std::size_t>(j - 6);
    switch (type) {
    case 1:
    case 10: return cartesian[k];
    case -1:
    case -10: return spherical[k];
    case 5: return conical[k];
    case -6: return switch_value > 1.0f ? modes_spherical[k] : modes_cartesian[k];
    case 7: return super_cartesian[k];
    case -7: return super_spherical[k];
    default: return other[k];
    }
}

// The stem of a modulation coefficient of a superspace atom (the slots of
// moment_modulation_slot and displacement_modulation_slot).
std::string modulation_stem(int type, int j) {
    static constexpr std::string_view cart[6] = {"cos_x", "cos_y", "cos_z", "sin_x", "sin_y", "sin_z"};
    static constexpr std::string_view moment_sph[6] = {"MomCos", "MPhiCos", "MThetaCos",
                                                       "MomSin", "MPhiSin", "MThetaSin"};
    static constexpr std::string_view disp_sph[6] = {"UmodCos", "UPhiCos", "UThetaCos",
                                                     "UmodSin", "UPhiSin", "UThetaSin"};
    const bool moment = j < displacement_modulation_slot(1, 1);
    const int r = j - (moment ? moment_modulation_slot(1, 1) : displacement_modulation_slot(1, 1));
    const std::size_t component = static_cast<std::size_t>(r % 6);
    const std::string harmonic = "[" + num(r / 6 + 1) + "]_";
    if (type == 7) return std::string(moment ? "M" : "U") + std::string(cart[component]) + harmonic;
    return std::string(moment ? moment_sph[component] : disp_sph[component]) + harmonic;
}

// ---- phase-and-pattern values ------------------------------------------------------------------

// The stem of value j of phase iph in pattern ipat; empty for none.
std::string par_stem(int iph, int j, int ipat) {
    const bool integrated = quelmark_inout::cry_pat(ipat);
    const bool domains = n_domains(iph) != 0;
    const bool tof = ixunit(ipat) == 1;
    const bool two_theta = ixunit(ipat) == 0;
    const int npr = npro(iph, ipat);
    // A peak-shape term of a profile pattern: by the x unit and Npr = 11.
    const auto shape = [&](const char* tof_stem, const char* split_stem, const char* stem) -> std::string {
        if (tof) return tof_stem;
        if (two_theta) return npr == 11 ? split_stem : stem;
        return "";
    };
    // Value j of an integrated pattern: a scale of a phase without domains,
    // a domain fraction of a phase with them.
    const auto integ = [&](int scale, int domain) -> std::string {
        return domains ? "Dom_x" + num(domain) : "Scale" + num(scale);
    };
    if (j <= 0) return "PAR_unknown";
    if (j >= 6 && j <= 11) return std::string("Cell_") + static_cast<char>('A' + (j - 6));
    if (j >= 20 && j <= 32) return integrated ? integ(j - 13, j - 14) : "Strain" + num(j - 17);
    if (j >= 52 && j <= 59) return "Size" + num(j - 50);
    if (j >= 64 && j <= 84) {
        if (std::abs(ishif(iph)) < 100) return "Shf" + num(j - 63);
        return j <= 69 ? "D2_Shf" + num(j - 63) : "D4_Shf" + num(j - 69);
    }
    if (j >= 85 && j <= 94) {
        const int k = j - 84;
        return k % 2 == 1 ? "PO_MDol_" + num((k + 1) / 2) : "PO_Frac_" + num(k / 2);
    }
    if (j >= 98 && j <= 109) return "Scale" + num(j - 73);
    switch (j) {
    case 1: return integrated && !domains ? "Scale1" : "Scale";
    case 2: return integrated ? integ(2, 1) : "Bover";
    case 3: return integrated ? integ(3, 2) : shape("Sig-2", "U-left", "U-Cagl");
    case 4: return integrated ? integ(4, 3) : shape("Sig-1", "V-left", "V-Cagl");
    case 5: return integrated ? integ(5, 4) : shape("Sig-0", "W-left", "W-Cagl");
    case 12: return integrated ? integ(6, 5) : "Or1";
    case 13: return integrated ? "Ext1" : "Or2";
    case 14: return integrated ? "Ext2" : tof ? "Alpha0" : "Asym1";
    case 15: return integrated ? "Ext3" : shape("Sig-Q", "X-left", "X-tan");
    case 16: return integrated ? "Ext4" : shape("G-Str", "Y-left", "Y-cos");
    case 17:
        if (integrated) return "Ext5";
        if (tof) return "ExtTOF";
        if (!two_theta) return "";
        return npr == 5 || npr == 12 ? "EtaPV" : npr == 6 ? "MPears" : "";
    case 18: return integrated ? "Ext6" : "Strain1";
    case 19: return integrated ? "Ext7" : "Strain2";
    case 33: return integrated ? integ(20, 19) : "LorStr";
    case 34: return integrated ? integ(21, 20) : "G-Size";
    case 35: return tof ? "Beta0" : integrated ? "x-Lamb1_2" : "Asym2";
    case 36: return integrated ? integ(22, 21) : tof ? "Alpha1" : "Asym3";
    case 37: return integrated ? integ(23, 22) : tof ? "Beta1" : "Asym4";
    case 38: return integrated ? integ(24, 23) : tof ? "AlphaQ" : "Shift1";
    case 39: return integrated ? "Chir_frac" : tof ? "BetaQ" : "Shift2";
    case 40: return integrated ? "" : tof ? "BetaQ" : "Shift3";
    case 41: return tof ? "TOF_Abs1" : npr == 7 || npr == 12 ? "SL_asym" : "Shp1";
    case 42: return tof ? "TOF_Abs2" : npr == 7 || npr == 12 ? "DL_asym" : "Shp2";
    case 43: return "U-Lam2";
    case 44: return "V-Lam2";
    case 45: return "W-Lam2";
    case 46: return tof ? "Gam-2" : "U-Rght";
    case 47: return tof ? "Gam-1" : "V-Rght";
    case 48: return tof ? "Gam-0" : "W-Rght";
    case 49: return tof ? "LStr" : "EtaRght0";
    case 50: return tof ? "LSiz" : "X-Rght";
    case 51: return "Ani-LSiz";
    case 60: return "Alph0t";
    case 61: return "Beta0t";
    case 62: return "Alph1t";
    case 63: return "Beta1t";
    case 95: return "phZero";
    case 96: return "phSyCos";
    case 97: return "phSySin";
    default: return "";
    }
}

// The name of the value a holder stands for.
void name_of(const quelmark_codes::holder_type& h, ktr::text_out name) {
    using quelmark_codes::family_type;
    switch (h.family) {
    case family_type::atom: get_namepar_xl(h.index, h.sub, h.phase, name); break;
    case family_type::vector: get_namepar_propg(h.phase, h.index, h.sub, name); break;
    case family_type::domain: get_name_magdom(h.phase, h.sub, h.index, name); break;
    case family_type::phase_pattern: get_namepar_par(h.phase, h.index, h.pattern, name); break;
    case family_type::pattern: get_namepar_glb(h.index, h.pattern, name); break;
    }
}

// The pattern of a name "Ztherm_pat<k>", or 0.
int ztherm_pattern(std::string_view name) {
    constexpr std::string_view head = "Ztherm_pat";
    const std::string_view t = ktr::trim_view(name);
    if (t.size() <= head.size() || t.substr(0, head.size()) != head) return 0;
    int k = 0;
    for (char c : t.substr(head.size())) {
        if (c < '0' || c > '9' || k > NPATT) return 0;
        k = 10 * k + (c - '0');
    }
    return k;
}

// The number of the values of an atom that get_namelist names, by its kind
// of description n_t.
int atom_value_count(int iat, int iph) {
    switch (n_t(iat)) {
    case 0: return std::abs(jbt(iph)) == 4 ? 15 : 5;
    case 1: return 12;
    case 2:
    case 3: return 18;
    case 4:
    case 5: return 32;
    default: return 5; // position, Biso and occupancy, which every atom has
    }
}

// The background values of a pattern that get_namelist names.
int background_count(int ipat) {
    const int nb = nbckgd(ipat);
    if (nb >= 2) return nb;
    switch (nb) {
    case 0: return 6;
    case -1:
    case -4: return 18;
    case -3: return 12;
    default: return 0;
    }
}

} // namespace

void get_nampar(int n) {
    // A number past the last element of nampar (a parameter numbered beyond
    // the capacity) has no place for a name: it is not named.
    n = static_cast<int>(std::min<long>(n, nampar.ubound()));
    if (n > 0) {
        ktr::array1<int> named("named", 0, n);
        quelmark_codes::walk_canonical([&](const quelmark_codes::holder_type& h) {
            const int p = code_splitted ? h.number : quelmark_codes::code_number(h.code);
            if (p <= 0 || p > n || named(p) != 0) return true;
            name_of(h, nampar(p));
            named(p) = 1;
            return true;
        });
    }
    // The zero-shift term of pattern value 4 is named after 1/d unless the
    // pattern's profile function is 10: only the names of such patterns
    // change, read from the pattern number the name carries.
    const int last = std::min<long>(maxs, nampar.ubound());
    for (int c = 1; c <= last; ++c) {
        const int ipat = ztherm_pattern(nampar(c).view());
        if (ipat < 1 || ipat > n_patt || nprof(ipat) == 10) continue;
        store(nampar(c), "Dtt_1overD" + std::string(ktr::trim_view(nampar(c).view()).substr(6)));
    }
}

void get_namelist(int& count) {
    count = 0;
    long size = 0;
    for (int iph = 1; iph <= nphase; ++iph) size += 32L * natom(iph) + ifurt(iph);
    if (icryg <= 0) {
        for (int ipat = 1; ipat <= n_patt; ++ipat) size += 13 + background_count(ipat);
        size += static_cast<long>(MPAR) * nphase * n_patt;
        for (int iph = 1; iph <= nphase; ++iph) {
            int vectors = std::max(nvk(iph), 0);
            if (genk(iph).view() == "Y") vectors /= 2;
            size += 3L * vectors;
        }
    } else {
        size += 20L * nphase;
    }
    if (name_list.allocated()) name_list.deallocate();
    try {
        name_list.allocate(1, std::max(size, 0L));
    } catch (const std::bad_alloc&) {
        nam_error = 1;
        return;
    }
    // Each name goes into the next element; false once the list is full.
    const auto add = [&](auto&& build) {
        if (count >= size) return false;
        ++count;
        build(name_list(count));
        return true;
    };
    if (icryg <= 0)
        for (int ipat = 1; ipat <= n_patt; ++ipat)
            for (int i = 1; i <= 13 + background_count(ipat); ++i)
                if (!add([&](fstring<50>& t) { get_namepar_glb(i, ipat, t); })) return;
    for (int iph = 1; iph <= nphase; ++iph) {
        const int first = quelmark_codes::atom_offset(iph);
        for (int k = 1; k <= natom(iph); ++k) {
            const int iat = first + k;
            for (int j = 1; j <= atom_value_count(iat, iph); ++j)
                if (!add([&](fstring<50>& t) { get_namepar_xl(iat, j, iph, t); })) return;
        }
        if (icryg <= 0)
            for (int kv = 1; kv <= nvk(iph); ++kv)
                for (int c = 1; c <= 3; ++c)
                    if (!add([&](fstring<50>& t) { get_namepar_propg(iph, kv, c, t); })) return;
    }
    if (icryg <= 0) {
        for (int ipat = 1; ipat <= n_patt; ++ipat)
            for (int iph = 1; iph <= nphase; ++iph)
                for (int j = 1; j <= MPAR; ++j)
                    if (!add([&](fstring<50>& t) { get_namepar_par(iph, j, ipat, t); })) return;
    } else {
        for (int iph = 1; iph <= nphase; ++iph)
            for (int j = 1; j <= 19; ++j)
                if (!add([&](fstring<50>& t) { get_namepar_par(iph, j, 1, t); })) return;
    }
}

void get_fmm(int m, int n, ktr::text_out fmm) {
    if (m < 1) return;
    const char* first = m <= 9 ? "1" : m <= 99 ? "2" : "3";
    fmm.assign(std::string("(a,i") + first + ",a,i" + (n > 9 ? "2" : "1") + ")");
}

void get_namepar_xl(int iat, int j, int iph, ktr::text_out name) {
    name.assign("");
    const int type = jbt(iph);
    const int kind = std::abs(type);
    const bool basis = isym(iph) == -2;
    // Hel = 2 is the real-space helix, whose values 6 .. 10 are Mr, Mi, Chi,
    // Phi and Theta; Hel = 1 (a helix given by its Fourier components, kept
    // perpendicular by the code split) keeps the names of the components.
    const bool helix = jhelix(iph) == 2;
    const bool superspace = type == 7 || type == -7;
    std::string stem;
    switch (j) {
    case 1: stem = "X_"; break;
    case 2: stem = "Y_"; break;
    case 3: stem = "Z_"; break;
    case 4: stem = "Biso_"; break;
    case 5: stem = "Occ_"; break;
    case 12: stem = kind == 1 || kind == 10 ? "Mphas_" : "X_RGB_"; break;
    case 13: stem = basis ? "C7_" : kind == 4 ? "Y_RGB_" : "bet11_"; break;
    case 14: stem = basis ? "C8_" : kind == 4 ? "Z_RGB_" : "bet22_"; break;
    case 15: stem = basis ? "C9_" : kind == 4 ? "ChRGB_" : "bet33_"; break;
    case 16: stem = "bet12_"; break;
    case 17: stem = "bet13_"; break;
    case 18: stem = "bet23_"; break;
    default: break;
    }
    const std::string label = ktr::trim(atext(iat));
    if (j >= 6 && j <= 11) {
        static constexpr std::string_view helix_stems[5] = {"Mr_", "Mi_", "HChi_", "HPhi_", "HThet_"};
        if (basis)
            stem = "C" + num(j - 5) + "_";
        else if (helix && j <= 10)
            stem = helix_stems[j - 6];
        else
            stem = moment_stem(type, xl(iat, 12), j);
    } else if (j >= 19 && superspace) {
        if (j > displacement_modulation_slot(MAX_MODULATION_HARMONICS, 6) || j < moment_modulation_slot(1, 1))
            return; // no stem
        stem = modulation_stem(type, j);
    } else if (j >= 19) {
        // A form-factor value: "FF", its number from 1, and the label.
        const std::string head = "FF" + num(j - 18) + "_" + label + "_ph";
        store(name, head + num(iph));
        return;
    }
    if (stem.empty()) return;
    store(name, stem + label + phase_tail(iph));
}

void get_namepar_propg(int iph, int kv, int ic, ktr::text_out name) {
    name.assign("");
    const char* stem = ic == 1 ? "Kx_" : ic == 2 ? "Ky_" : ic == 3 ? "Kz_" : "PVK_unknown";
    store(name, stem + num(kv) + phase_tail(iph));
}

void get_name_magdom(int iph, int kind, int d, ktr::text_out name) {
    name.assign("");
    const char* stem = kind == 1 ? "Pop_MagD_" : kind == 2 ? "Pop_Chir_MagD_" : "PMagD_unknown";
    store(name, stem + num(d) + phase_tail(iph));
}

void get_namepar_par(int iph, int j, int ipat, ktr::text_out name) {
    name.assign("");
    const std::string suffix = "_ph" + num(iph) + "_pat" + num(ipat);
    if (j >= 110) {
        if (ifurt(iph) > 0 && j <= lastused(iph)) {
            store(name, ktr::trim(namef(iph, j - 109)) + suffix);
            return;
        }
        const int k = j - lastused(iph);
        if (nref_sp(iph, ipat) > 0 && k > 0) {
            static constexpr std::string_view stems[5] = {"DYG2_ref", "DHG2_ref", "DHLo_ref", "Shft_ref", "DUS1_ref"};
            store(name, std::string(stems[k % 5]) + num((k - 1) / 5 + 1) + suffix);
        }
        return;
    }
    const std::string stem = par_stem(iph, j, ipat);
    if (!stem.empty()) store(name, stem + suffix);
}

void get_namepar_glb(int i, int ipat, ktr::text_out name) {
    name.assign("");
    std::string fmm = ipat > 9 ? "(a,i2)      " : "(a,i1)      ";
    if (ixunit(ipat) == 10) {
        if (i <= 0) return;
        const char* stem = i <= 11 ? "Laue_DEff_" : i <= 39 ? "Laue_Abs_" : "Laue_flux_";
        const int running = i <= 11 ? i : i <= 39 ? i - 12 : i - 40;
        // A running number 0 takes one digit, like 1 .. 9.
        get_fmm(std::max(running, 1), ipat, fmm);
        store(name, ktr::trim(ktr::format(ktr::trim(fmm), stem, running, "_pat", ipat)));
        return;
    }
    if (i <= 0) {
        store(name, "GLB_unknown_pat" + num(ipat));
        return;
    }
    if (i >= 14) {
        get_fmm(std::max(i - 14, 1), ipat, fmm);
        store(name, ktr::trim(ktr::format(ktr::trim(fmm), "Bck_", i - 14, "_pat", ipat)));
        return;
    }
    const bool two_theta = ixunit(ipat) == 0;
    static constexpr std::string_view stems[14] = {"",      "Zero",   "SyCos",  "SySin",   "Ztherm",
                                                   "Dtt1t", "Dtt2t",  "Xcross", "Wcross",  "Lambda",
                                                   "P0_mabs", "Cp_mabs", "Tau_mabs", "Lambda_rat"};
    std::string stem(stems[i]);
    if (i == 2 && !two_theta) stem = "Dtt1";
    if (i == 3 && !two_theta) stem = "Dtt2";
    if (i == 9 && !two_theta) stem = "TOF_2Theta";
    if (i == 4 && (nprof(ipat) == 7 || nprof(ipat) == 9)) stem = "Dtt_1overD";
    store(name, ktr::trim(ktr::format(ktr::trim(fmm), stem + "_pat", ipat)));
}

} // namespace quelmark_names_mod
