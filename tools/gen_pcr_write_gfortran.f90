! Exact text of the records of the rewritten control file, written by
! gfortran with the Fortran formats of each record, for three models that the
! test tests/refinement/pcr/test_qm_pcr_write_records.cpp sets up value by
! value:
! The two files are read back by the test (the values of the model come
! from the reader) and must be written again byte for byte; the phases are
! set up by the test.
!   single_cw.pcr   a single-pattern file (constant wavelength, one phase
!                   with an isotropic and an anisotropic atom, profile
!                   function 7, second-wavelength widths, microabsorption);
!   multi_tof.pcr   a two-pattern file (neutrons at constant wavelength with
!                   background points, excluded regions and a coefficient
!                   scattering factor; time of flight with a resolution file,
!                   a Chebychev background, a table scattering factor and
!                   the absorption record), one phase with a bond-valence
!                   request;
!   phases.txt      the blocks of four phases of a one-pattern multi-pattern
!                   file that contribute to no pattern: magnetic atoms with
!                   explicit operators and magnetic matrices, rewritten
!                   MAGDOM lines and a multiple-cell transformation; modulated
!                   atoms of a superspace phase; time-reversal flags; a Hall
!                   symbol, basis-function header, a layer phase and
!                   spherical-harmonic atoms.
! Run once: gfortran -ffree-line-length-none -o gen tools/gen_pcr_write_gfortran.f90 && (cd
! tests/fixtures/qm_pcr_write && ../../../gen); the outputs are committed.
program gen_pcr_write
  implicit none
  call single_cw()
  call multi_tof()
  call phases()
contains

  ! A space-group symbol as the program holds it: 20 characters, left-adjusted.
  character(len=20) function sg(text)
    character(len=*), intent(in) :: text
    sg = text
  end function

  subroutine rule(u, n)
    integer, intent(in) :: u, n
    character(len=1) :: d(105)
    d = '-'
    if (n == 79) then
      write(u, '(a,79a1)') '!', d(1:79)
    else
      write(u, '(a,105a1)') '!', d(1:105)
    end if
  end subroutine

  subroutine single_cw()
    integer, parameter :: u = 10
    real :: v(9)
    open(u, file='single_cw.pcr', status='replace')
    write(u, '(a,a,f8.2,a)') 'COMM Test A', '  TSample: ', 295.5, ' K'
    write(u, '(a,g14.4)') '! Current global Chi2 (Bragg contrib.) = ', 1.2345
    write(u, '(a,a,a,a)') '! Files => DAT-file: ', 'data_a.dat', ',  PCR-file: ', 'xx'
    write(u, '(a,a)') '!Job Npr Nph Nba Nex Nsc Nor Dum', ' Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut'
    write(u, '(19i4)') 0, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0
    write(u, '(a)') '!'
    write(u, '(a,a)') '!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3', ' NLI Prf Ins Rpa Sym Hkl Fou Sho Ana'
    write(u, '(17i4)') 0, 0, 1, 1, 1, 0, 4, 0, 0, 1, 10, -2, 0, 0, 0, 0, 0
    write(u, '(a)') '!'
    write(u, '(a,a,i2)') '! Lambda1  Lambda2    Ratio', &
      '    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt#', 1
    write(u, '(2f9.6,f9.5,f9.3,f8.3,2f8.4,f8.2,1x,f9.4,f8.4)') 1.540560, 1.544390, -0.5, 60.0, 12.5, 0.7998, &
      -1.25, 40.0, 0.1234, 0.5
    write(u, '(a)') '!'
    write(u, '(a)') 'VARY zero'
    write(u, '(a)') '!'
    write(u, '(a,a)') '!NCY  Eps  R_at  R_an  R_pr  R_gl', '     Thmin       Step       Thmax    PSD    Sent0'
    write(u, '(i3,1x,5(f5.2,1x),f11.4,f11.6,f11.4,2f8.3)') 10, 0.1, 1.0, 1.0, 1.0, 1.0, 10.0, 0.02, 120.0, 0.0, 0.0
    write(u, '(a)') '!'
    write(u, '(a)') '!'
    write(u, '(i8,a)') 10, '    !Number of refined parameters'
    write(u, '(a)') '!'
    write(u, '(a,i2)') '!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt#', 1
    write(u, '(3(f9.5,f7.1),f9.6,f8.2,i4)') -0.0123, 11.0, 0.001, 0.0, 0.0, 0.0, 1.54056, 0.0, 1
    write(u, '(a)') '!'
    write(u, '(a,i3)') '! Microabsorption coefficients for Pattern#', 1
    write(u, '(a)') '!   P0    Cod_P0    Cp   Cod_Cp     Tau  Cod_Tau'
    write(u, '(3(f8.4,f8.2))') 0.5, 21.0, 1.2, 0.0, 0.3, 0.0
    write(u, '(a,i3,a)') '!   Background coefficients/codes  for Pattern#', 1, '  (Polynomial of 6th degree)'
    write(u, '(6f12.3,/,6f12.2)') 100.123, -2.5, 0.25, 0.0, 0.0, 0.0, 31.0, 41.0, 0.0, 0.0, 0.0, 0.0
    call rule(u, 79)
    write(u, '(a,i3,a,i3,a,f8.4)') '!  Data for PHASE number: ', 1, '  ==> Current R_Bragg for Pattern#', 1, &
      ': ', 3.4567
    call rule(u, 79)
    write(u, '(a)') 'Test phase'
    write(u, '(a)') '!'
    write(u, '(a,a)') '!Nat Dis Ang Pr1 Pr2 Pr3 Jbt', ' Irf Isy Str Furth       ATZ    Nvk Npr More'
    write(u, '(3i4,3f4.1,5i4,f15.3,3i4)') 2, 0, 0, 0.0, 0.0, 1.0, 0, 0, 0, 0, 0, 123.456, 0, 7, 0
    write(u, '(a)') '!'
    write(u, '(a)') '!'
    write(u, '(a20,''     <--Space group symbol'')') sg('P m -3 m')
    write(u, '(a,a)') '!Atom   Typ       X        Y        Z     Biso', '       Occ     In Fin N_t Spc /Codes'
    write(u, '(a,a)') '!    beta11   beta22   beta33   beta12', '   beta13   beta23  /Codes'
    write(u, '(a,1x,a,2x,4f9.5,f10.5,3i4,i5,2x,a/13x,4f9.2,f10.2)') 'Fe    ', 'FE  ', 0.0, 0.0, 0.0, 0.5, 0.02083, &
      0, 0, 0, 0, '# corner', 0.0, 0.0, 0.0, 51.0, 0.0
    write(u, '(a,1x,a,2x,4f9.5,f10.5,3i4,i5,2x,a/13x,4f9.2,f10.2)') 'O1    ', 'O   ', 0.5, 0.5, 0.5, 0.0, 0.0625, &
      0, 0, 2, 0, '', 0.0, 0.0, 0.0, 0.0, 61.0
    write(u, '(4x,5f9.5,f10.5,/,4x,5f9.2,f10.2)') 0.001, 0.001, 0.001, 0.0, 0.0, 0.0, 71.0, 71.0, 71.0, 0.0, 0.0, 0.0
    write(u, '(2(a,i3))') '!-------> Profile Parameters for Pattern # ', 1, '  ----> Phase # ', 1
    write(u, '(a)') '!  Scale          Shape1      Bov      Str1      Str2      Str3   Strain-Model'
    write(u, '(g14.7,5f10.5,i8,/,f14.5,5f10.3)') 0.012345, 0.0, 0.1, 0.01, 0.02, 0.03, 0, 81.0, 0.0, 0.0, 0.0, &
      0.0, 0.0
    write(u, '(a)') '!       U            V            W             X            Y         GauSiz      LorSiz    Size-Model'
    write(u, '(7f13.6,i8,/,7f13.2)') 0.01, -0.005, 0.003, 0.01, 0.02, 0.0, 0.5, 0, 0.0, 0.0, 91.0, 0.0, 0.0, 0.0, 0.0
    write(u, '(a,a)') '!     a          b         c        alpha', '      beta       gamma      # Cell Info'
    write(u, '(6f11.6,3x,a,/,6f11.5)') 3.9, 3.9, 3.9, 90.0, 90.0, 90.0, '# cubic', 101.0, 101.0, 101.0, 0.0, 0.0, 0.0
    write(u, '(a)') '!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L'
    v(1:8) = (/0.0, 0.0, 0.1, 0.02, 0.0, 0.0, 0.03, 0.04/)
    write(u, '(8f9.5,/,8f9.2)') v(1:8), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
    write(u, '(a)') '!Additional U,V,W parameters for Lambda2'
    write(u, '(3f11.6,a,/,3f11.6)') 0.02, -0.01, 0.005, '   <--  U2,V2,W2 for lambda(2) ', 0.0, 0.0, 0.0
    write(u, '(a)') '! Limits for selected parameters:'
    write(u, '(a)') '!  2Th1/TOF1    2Th2/TOF2  Pattern to plot'
    write(u, '(2f12.3,i8)') 10.0, 120.0, 1
    close(u)
  end subroutine

  subroutine multi_tof()
    integer, parameter :: u = 11
    character(len=256) :: line
    character(len=512) :: spr
    integer :: k, m
    open(u, file='multi_tof.pcr', status='replace')
    write(u, '(a)') 'Multi test'
    write(line, '(a,i5,6x,90i2)') 'NPATT  ', 2, 1, 1
    write(u, '(a)') trim(line)//' <- Flags for patterns (1:refined, 0: excluded)'
    write(u, '(a,90f6.3)') 'W_PAT  ', 0.6, 0.4
    write(u, '(a)') '!Nph Dum Ias Nre Cry Opt Aut'
    write(u, '(17i4)') 1, 0, 0, 0, 0, 0, 1
    write(u, '(a)') '!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int'
    write(u, '(14i4,a,i2)') 1, 5, 3, 1, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, '  !-> Patt#:', 1
    write(u, '(14i4,a,i2)') -1, 9, -5, 0, -1, 0, 0, 0, 5, 0, 1, 0, 0, 0, '  !-> Patt#:', 2
    write(u, '(a)') '!'
    write(u, '(a,6f9.4,a)') 'WGHT ', 0.2, 0.0, 0.0, 0.0, 0.0, 0.3333, '  refine'
    write(u, '(a)') '!File names of data(patterns) files'
    write(u, '(a)') 'pat1.dat'
    write(u, '(a)') 'pat2.dat'
    write(u, '(a)') '!'
    write(u, '(a,i3)') '!  Resolution file for Pattern# ', 2
    write(u, '(a)') 'bank.irf'
    write(u, '(a)') '!Mat Pcr NLI Rpa Sym Sho'
    write(u, '(6i4)') 0, 2, 0, 1, 0, 0
    write(u, '(a)') '!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana'
    write(u, '(11i4,a,i2)') 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, '  !-> Patt#:', 1
    write(u, '(11i4,a,i2)') -2, 0, 1, 0, -4, 0, 3, 0, 0, 0, 0, '  !-> Patt#:', 2
    write(u, '(a)') '!  File name of the *.spr file containing profile points information'
    spr = 'points.spr'
    write(u, '(a)') spr
    write(u, '(a)') '!'
    write(u, '(a,a,i2)') '! Lambda1  Lambda2    Ratio', &
      '    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt#', 1
    write(u, '(2f9.6,f9.5,f9.3,f8.3,2f8.4,f8.2,1x,f9.4,f8.4)') 1.9, 1.9, 0.0, 80.0, 8.0, 0.0, 0.0, 160.0, 0.0, 0.0
    write(u, '(a)') 'FIX sycos'
    write(u, '(a)') '!'
    write(u, '(a,i3)') '!  Bkpos        Wdt    Iabscor for Pattern#', 2
    write(u, '(f12.3,f8.2,i6)') 5000.0, 8.0, 1
    write(u, '(a)') '!'
    write(u, '(a)') 'VARY dtt1'
    write(u, '(a)') '!NCY  Eps  R_at  R_an  R_pr  R_gl'
    write(u, '(i3,1x,5(f5.2,1x))') 5, 0.1, 1.0, 1.0, 1.0, 1.0
    write(u, '(a,i2)') '!     Thmin       Step       Thmax    PSD    Sent0  -> Patt#:', 1
    write(u, '(f11.4,f11.6,f11.4,2f8.3)') 10.0, 0.05, 150.0, 0.0, 0.0
    write(u, '(a,i2)') '!    TOF-min      <Step>       TOF-max  -> Patt#:', 2
    write(u, '(3f12.4)') 1000.0, 2.5, 19000.0
    write(u, '(a)') '!'
    write(u, '(a,i3)') '!2Theta/TOF/E(Kev)   Background  for Pattern#', 1
    write(u, '(2(1x,f14.4),f14.2)') 10.0, 100.0, 0.0, 80.0, 120.0, 21.0, 150.0, 90.5, -31.0
    write(u, '(a)') '! '
    write(u, '(a,i3)') '! Excluded regions (LowT  HighT) for Pattern#', 1
    write(u, '(2f12.2)') 0.0, 10.0
    write(u, '(a)') '! '
    write(u, '(a,i3)') '! Additional scattering factors for Pattern#', 1
    write(u, '(a,1x,f10.5,1x,f10.5,i4)') 'Mn  ', -0.5, 2.8, 1
    write(u, '(8(f12.5,1x),f12.5)') (0.1 * k, k = 1, 9)
    write(u, '(a,i3)') '! Additional scattering factors for Pattern#', 2
    write(u, '(a,1x,f10.5,1x,f10.5,i4)') 'Xx  ', 0.0, 0.0, 1
    write(u, '(f8.3,1x,f12.5)') 0.0, 5.0
    write(u, '(f8.3,1x,f12.5)') 0.5, 3.0
    write(u, '(a)') '  -100.0'
    write(u, '(a)') '!'
    write(u, '(i8,a)') 7, '    !Number of refined parameters'
    write(u, '(a)') '!'
    write(u, '(a,i2)') '!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt#', 1
    write(u, '(3(f9.5,f7.1),f9.6,f8.2,i4)') 0.01, 11.0, 0.0, 0.0, 0.0, 0.0, 1.9, 0.0, 0
    write(u, '(a)') '!'
    write(u, '(a)') '!    Zero_i+SHF    Dtt1_i+SHF    Dtt2_i+SHF   Dtt_1overd_i+SHF  TwoThetaBank (Only shifts are refined)'
    write(u, '(a,5f14.5)') '!', 1.0 + (-2.5), 6000.0 + 230.5, -1.0 + (-0.2), 0.1 + 0.2, 145.0
    write(u, '(a,i2)') '!    Zero       Code      Dtt1      Code       Dtt2     Code  Dtt_1overd    Code  2ThetaBank  -> Patt# ', 2
    write(u, '(4(f12.5,f8.2),f10.3,i4)') -2.5, 11.0, 230.5, 21.0, -0.2, 0.0, 0.2, 0.0, 145.0
    write(u, '(a)') '!'
    write(u, '(a,i3,a)') '!   Background coefficients/codes  for Pattern#', 2, &
      '  (Chebychev polynomials, up to 24 coefficients)'
    do k = 0, 3
      write(u, '(6f12.3,/,6f12.2)') (0.5 * (6 * k + m), m = 1, 6), (0.0, m = 1, 6)
    end do
    call rule(u, 79)
    write(u, '(a,i3,a,i3,a,f8.4)') '!  Data for PHASE number: ', 1, '  ==> Current R_Bragg for Pattern#', 1, ': ', 5.0
    write(u, '(a,i3,a,i3,a,f8.4)') '!  Data for PHASE number: ', 1, '  ==> Current R_Bragg for Pattern#', 2, ': ', 7.25
    call rule(u, 79)
    write(u, '(a)') 'Multi phase'
    write(u, '(a)') '!'
    write(u, '(a)') 'COMMANDS'
    write(u, '(a)') 'NUC_ONLY'
    write(u, '(a)') 'END COMMANDS'
    write(u, '(a)') '!Nat Dis Ang Jbt Isy Str Furth        ATZ     Nvk More'
    write(u, '(7i4,f16.4,2i4)') 1, 0, 0, 0, 0, 0, 0, 99.5, 0, 1
    write(u, '(a)') '!Jvi Jdi Hel Sol Mom Ter  N_Domains'
    write(u, '(6i4,i7)') 0, 3, 0, 0, 0, 0, 0
    write(u, '(a,i3,a)') '!Contributions (0/1) of this phase to the', 2, ' patterns'
    write(u, '(90i2)') 1, 1
    write(u, '(a,i3)') '!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#', 1
    write(u, '(2i4,i5,2i7)') 0, 5, 1, 0, 0
    write(u, '(a,i3)') '! Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#', 1
    write(u, '(7f7.3)') 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0
    write(u, '(a,i3)') '!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#', 2
    write(u, '(2i4,i5,2i7)') 0, 9, -1, 0, 0
    write(u, '(a,i3)') '! Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#', 2
    write(u, '(7f7.3)') 0.0, 0.0, 1.0, 1.0, 0.25, 0.0, 0.0
    write(u, '(a)') '!'
    write(u, '(a)') '! Max_dst(dist) (angles)  Bond-Valence Calc.'
    write(u, '(2f12.4,8x,a3)') 3.2, 120.0, 'BVS'
    write(u, '(a)') '!  N_cations   N_anions     Tolerance(%) / Name or cations/ and Anions'
    write(u, '(2(i8,4x),8x,f8.2)') 2, 1, 5.0
    write(u, '(16(a,1x))') 'Mn+2', 'Fe+3'
    write(u, '(16(a,1x))') 'O-2 '
    write(u, '(a)') '!'
    write(u, '(a)') '!'
    write(u, '(a20,''     <--Space group symbol'')') sg('P 63/m m c')
    write(u, '(a,a)') '!Atom   Typ       X        Y        Z     Biso', '       Occ     In Fin N_t Spc /Codes'
    write(u, '(a,1x,a,2x,4f9.5,f10.5,3i4,i5,2x,a/13x,4f9.2,f10.2)') 'Mn    ', 'MN  ', 0.33333, 0.66667, 0.25, 1.2, &
      0.08333, 0, 0, 0, 0, '', 0.0, 0.0, 0.0, 0.0, 0.0
    ! Pattern 1: constant wavelength, profile function 5.
    write(u, '(2(a,i3))') '!-------> Profile Parameters for Pattern # ', 1, '  ----> Phase # ', 1
    write(u, '(a)') '!  Scale          Shape1      Bov      Str1      Str2      Str3   Strain-Model'
    write(u, '(g14.7,5f10.5,i8,/,f14.5,5f10.3)') 123.4567, 0.3, -0.25, 0.0, 0.0, 0.0, 0, 31.0, 0.0, 0.0, 0.0, 0.0, 0.0
    write(u, '(a)') '!       U            V            W             X            Y         GauSiz      LorSiz    Size-Model'
    write(u, '(7f13.6,i8,/,7f13.2)') 0.1, -0.2, 0.3, 0.0, 0.0, 0.0, 0.0, 0, 0.0, 0.0, 41.0, 0.0, 0.0, 0.0, 0.0
    write(u, '(a,a)') '!     a          b         c        alpha', '      beta       gamma      # Cell Info'
    write(u, '(6f11.6,3x,a,/,6f11.5)') 2.6649, 2.6649, 4.9468, 90.0, 90.0, 120.0, '', 51.0, 51.0, 61.0, 0.0, 0.0, 51.0
    write(u, '(a)') '!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4  '
    write(u, '(6f9.5,/,6f9.2)') 0.0, 0.0, 0.05, 0.01, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
    ! Pattern 2: time of flight, profile function 9, resolution file.
    write(u, '(2(a,i3))') '!-------> Profile Parameters for Pattern # ', 2, '  ----> Phase # ', 1
    write(u, '(a)') '!  Scale          Extinc       Bov      Str1      Str2      Str3    Strain-Mode'
    write(u, '(g14.7,5f10.4,i10,/,f14.5,5f10.2)') 2.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 71.0, 0.0, 0.0, 0.0, 0.0, 0.0
    write(u, '(a)') '!      Sigma-2       Sigma-1       Sigma-0       Sigma-Q   Iso-GStrain     Iso-GSize     Ani-LSize   Size-Model'
    write(u, '(a,f13.4,3f14.4,a)') '!', 10.0 + 1.5, 20.0 + 2.5, 30.0 + 0.0, 0.5 + 0.0, &
      '             <- Instr. par. + shifts. Only shifts are refined'
    write(u, '(7f14.4,i8,/,7f14.2)') 1.5, 2.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 81.0, 91.0, 0.0, 0.0, 0.0, 0.0, 0.0
    write(u, '(a)') '!      Gamma-2       Gamma-1       Gamma-0   Iso-LorStrain   Iso-LorSize'
    write(u, '(a,f13.4,2f14.4,a)') '!', 0.0 + 0.0, 1.0 + 0.5, 2.0 + 0.0, &
      '                           <- Instr. par. + shifts. Only shifts are refined'
    write(u, '(5f14.4,/,5f14.2)') 0.0, 0.5, 0.0, 0.0, 0.0, 0.0, 101.0, 0.0, 0.0, 0.0
    write(u, '(a,a)') '!     a          b         c        alpha', '      beta       gamma      # Cell Info'
    write(u, '(6f11.6,3x,a,/,6f11.5)') 2.6649, 2.6649, 4.9468, 90.0, 90.0, 120.0, '', 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
    write(u, '(a)') '!      Pref1      Pref2        alph0       beta0       alph1       beta1       alphQ       betaQ'
    write(u, '(a,6f12.6,a)') '!  Instr. par. + shifts:', 0.0 + 0.0, 0.03 + 0.001, 0.2 + 0.0, 0.005 + 0.0, 0.0 + 0.0, &
      0.0 + 0.0, ' <- Only shifts are refined'
    write(u, '(8f12.6,/,8f12.2)') 0.0, 0.0, 0.0, 0.001, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 111.0, 0.0, 0.0, 0.0, 0.0
    write(u, '(a)') '!Absorption correction parameters'
    write(u, '(2(f10.5,f8.2),''            ABS: ABSCOR1  ABSCOR2'')') 0.05, 0.0, 0.0, 0.0
    write(u, '(a)') '! Limits for selected parameters:'
    write(u, '(2f12.3,i8)') 0.0, 0.0, 2
    close(u)
  end subroutine

  subroutine phases()
    integer, parameter :: u = 12
    integer :: k
    open(u, file='phases.txt', status='replace')
    ! Phase 1: magnetic atoms (Jbt 1), explicit operators with magnetic
    ! matrices (Isy 1), MAGDOM lines, the multiple-cell transformation.
    call rule(u, 79)
    call rule(u, 79)
    write(u, '(a)') 'Magnetic phase'
    write(u, '(a)') '!'
    write(u, '(a)') 'COMMANDS'
    write(u, '(a,f10.5,f8.2,4x,a)') 'MAGDOM  x,y,z,+1 :', 0.6, 11.0, 'TWIN'
    write(u, '(a,f10.5,f8.2,4x,a)') 'magdom -x,-y,-z,+1:', 0.4, 0.0, 'TWIN'
    write(u, '(a)') 'MAG_ONLY'
    write(u, '(a)') 'END COMMANDS'
    write(u, '(a)') '!Nat Dis Ang Jbt Isy Str Furth        ATZ     Nvk More'
    write(u, '(7i4,f16.4,2i4)') 1, 0, 0, 1, 1, 0, 0, 0.0, 0, 1
    write(u, '(a)') '!Jvi Jdi Hel Sol Mom Ter  N_Domains'
    write(u, '(6i4,i7)') 0, -2, 0, 0, 0, 0, 0
    write(u, '(a,i3,a)') '!Contributions (0/1) of this phase to the', 1, ' patterns'
    write(u, '(90i2)') 0
    write(u, '(a)') '!'
    write(u, '(a)') '!'
    write(u, '(a20,''     <--Space group symbol for hkl generation'')') sg('P -1')
    write(u, '(a)') '!Nsym Cen Laue MagMat'
    write(u, '(4i4)') 2, 1, 1, 1
    write(u, '(a,a)') '!S11 S12 S13     T1        S21 S22 S23     T2', '    S31 S32 S33       T3'
    write(u, '(a)') '!M11 M12 M13  M21 M22 M23  M31 M32 M33     Ph'
    write(u, '(3(3i4,f12.6))') 1, 0, 0, 0.0, 0, 1, 0, 0.0, 0, 0, 1, 0.0
    write(u, '(9i4,f12.6)') 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.0
    write(u, '(3(3i4,f12.6))') -1, 0, 0, 0.5, 0, -1, 0, 0.0, 0, 0, -1, 0.25
    write(u, '(9i4,f12.6)') 1, 0, 0, 0, 1, 0, 0, 0, -1, 0.5
    write(u, '(a,a)') '!Atom   Typ  Mag Vek    X      Y      Z    ', '   Biso    Occ      Rx      Ry      Rz'
    write(u, '(a)') '!     Ix     Iy     Iz    beta11  beta22  beta33    MagPh'
    write(u, '(a,1x,a,i3,1x,i2,1x,4f8.5,f9.5,3f8.3,2x,a/tr18,4f8.2,f9.2,3f8.2/tr2,6f8.3,f9.5/tr2,6f8.2,f9.2)') &
      'Fe1   ', 'MFE3', 1, 1, 0.1, 0.2, 0.3, 0.4, 0.5, 1.5, -2.0, 0.25, '# moment', &
      11.0, 0.0, 0.0, 0.0, 0.0, 21.0, 31.0, 0.0, &
      0.1, 0.2, 0.3, 0.001, 0.002, 0.003, 0.125, &
      0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 41.0
    write(u, '(a)') '! Multiple Cell Transformation (origin in old cell)'
    write(u, '(a)') '! Transpose of IT convention : (a'',b'',c'')t = M . (a, b, c)t  '
    write(u, '(3f6.1,f9.4)') 2.0, 0.0, 0.0, 0.5
    write(u, '(3f6.1,f9.4)') 0.0, 1.0, 0.0, 0.0
    write(u, '(3f6.1,f9.4)') 0.0, 0.0, 1.0, -0.25
    ! Phase 2: modulated atoms of a superspace phase (Jbt 7).
    call rule(u, 105)
    call rule(u, 105)
    write(u, '(a)') 'Modulated phase'
    write(u, '(a)') '!'
    write(u, '(a)') '!Nat Dis Ang Jbt Isy Str Furth        ATZ     Nvk More'
    write(u, '(7i4,f16.4,2i4)') 1, 0, 0, 7, 2, 0, 0, 0.0, 1, 0
    write(u, '(a,i3,a)') '!Contributions (0/1) of this phase to the', 1, ' patterns'
    write(u, '(90i2)') 0
    write(u, '(a)') '!'
    write(u, '(a)') 'SSG  P-1.1''(abg)0s'
    write(u, '(a)') 'GEN  -x1,-x2,-x3,-x4,+1'
    write(u, '(a)') '!Atom   Typ  Max_Qcoeff         X          Y           Z         Biso         Occ   N_type Spc / Line below:Codes'
    write(u, '(a)') '!                     Mcosx       Mcosy       Mcosz       Msinx       Msiny       Msinz        / Line below:Codes'
    write(u, '(a)') '!                     Ucosx       Ucosy       Ucosz       Usinx       Usiny       Usinz       / Line below:Codes'
    write(u, '(a)') '!                   beta11      beta22      beta33      beta12      beta13     beta23          / Line below:Codes'
    write(u, '(a,1x,a,3x,i4,5x,5f12.5,2i5,2x,a)') 'Mn1   ', 'MMN2', -2, 0.0, 0.5, 0.0, 0.3, 1.0, 3, 1, ''
    write(u, '(23x,5f12.5)') 0.0, 0.0, 0.0, 11.0, 0.0
    write(u, '(a,3f12.5,a)') '  MagM0-Moment:', 0.0, 0.0, 1.0, '   <- Homogeneous magnetic moment'
    write(u, '(15x,3f12.5)') 0.0, 0.0, 21.0
    do k = 1, 2
      write(u, '(a,i1,a,6f12.5,a)') '   Mcos-Msin-', k, ':', 0.1 * k, 0.0, 0.0, 0.0, 0.2 * k, 0.0, &
        '   <-Amplitudes of Modulated moments'
      write(u, '(15x,6f12.5)') 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
    end do
    do k = 1, 2
      write(u, '(a,i1,a,6f12.5,a)') '   Dcos-Dsin-', k, ':', 0.0, 0.01 * k, 0.0, 0.0, 0.0, 0.02 * k, &
        '   <-Amplitudes of Modulated displacements'
      write(u, '(15x,6f12.5)') 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
    end do
    write(u, '(a,6f12.5,a)') '   Beta_0(i,j):', 0.001, 0.002, 0.003, 0.0, 0.0, 0.0, '   <-Betas'
    write(u, '(15x,6f12.5)') 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
    ! Phase 3: time-reversal flags of a magnetic phase of type -6 without atoms.
    call rule(u, 105)
    call rule(u, 105)
    write(u, '(a)') 'Time-reversal phase'
    write(u, '(a)') '!'
    write(u, '(a)') '!Nat Dis Ang Jbt Isy Str Furth        ATZ     Nvk More'
    write(u, '(7i4,f16.4,2i4)') 0, 0, 0, -6, 0, 0, 0, 0.0, 0, 0
    write(u, '(a,i3,a)') '!Contributions (0/1) of this phase to the', 1, ' patterns'
    write(u, '(90i2)') 0
    write(u, '(a)') '!'
    write(u, '(a)') 'P 4/m m m    Mag'
    write(u, '(a)') '! Time Reversal Operations on Crystal Space Group'
    write(u, '(25i3)') 1, -1, 1, -1, 1
    ! Phase 4: Hall symbol, basis-function header, a layer phase with
    ! spherical-harmonic and form-factor atoms.
    call rule(u, 79)
    call rule(u, 79)
    write(u, '(a)') 'Layer phase'
    write(u, '(a)') '!'
    write(u, '(a)') '!Nat Dis Ang Jbt Isy Str Furth        ATZ     Nvk More'
    write(u, '(7i4,f16.4,2i4)') 2, 0, 0, 0, -2, 0, 0, 1234.5678, 0, 0
    write(u, '(a,i3,a)') '!Contributions (0/1) of this phase to the', 1, ' patterns'
    write(u, '(90i2)') 0
    write(u, '(a)') '!'
    write(u, '(a,a20)') 'HALL ', sg('-P 2ac 2n')
    write(u, '(a)') '! Nsym   Cen  Laue Ireps N_Bas'
    write(u, '(5i6)') 4, 2, 3, 1, 3
    write(u, '(a)') '! Real(0)-Imaginary(1) indicator for Ci'
    write(u, '(12i3)') 0, 1, 0
    write(u, '(a)') '!'
    write(u, '(a)') 'BASR  1 0 0  0 1 0  0 0 1'
    write(u, '(a)') '!'
    write(u, '(a,a)') '!Atom   Typ       X        Y        Z     Biso', '       Occ     In Fin N_t Spc /Codes'
    write(u, '(a,a)') '!    beta11   beta22   beta33   beta12', '   beta13   beta23  /Codes'
    write(u, '(a,1x,a,2x,4f9.5,f10.5,3i4,i5,2x,a/13x,4f9.2,f10.2)') 'S1    ', 'SASH', 0.1, 0.2, 0.1 * 25.0, 0.3, &
      1.0, 0, 0, 4, 1, '', 0.0, 0.0, 0.0, 0.0, 0.0
    write(u, '(a)') '! Form-factor refinable parameters'
    write(u, '(7f10.4,/,7f10.2)') (0.5 * k, k = 1, 7), (0.0, k = 1, 7)
    write(u, '(7f10.4,/,7f10.2)') (0.5 * k, k = 8, 14), (0.0, k = 1, 6), 51.0
    write(u, '(a,i3,9f8.4)') 'klj ', 2, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0
    write(u, '(11(2x,2i3))') 0, 0, 2, 1
    write(u, '(a,1x,a,2x,4f9.5,f10.5,3i4,i5,2x,a/13x,4f9.2,f10.2)') 'C1    ', 'C   ', 0.0, 0.0, -0.1 * 25.0, 0.0, &
      0.5, 0, 0, 5, 0, '# betas', 0.0, 0.0, 0.0, 0.0, 0.0
    write(u, '(a)') '! Form-factor refinable parameters'
    write(u, '(7f10.4,/,7f10.2)') (0.0, k = 1, 14)
    write(u, '(7f10.4,/,7f10.2)') (0.0, k = 1, 14)
    write(u, '(4x,5f9.5,f10.5,a,/,4x,5f9.2,f10.2)') 0.01, 0.02, 0.03, 0.0, 0.0, 0.0, ' <- Betas 11,22,33,12,13,21', &
      61.0, 0.0, 0.0, 0.0, 0.0, 0.0
    close(u)
  end subroutine

end program gen_pcr_write
