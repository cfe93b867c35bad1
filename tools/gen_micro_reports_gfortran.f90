! The microstructure sections of the report of one phase in one pattern,
! written by gfortran with the record layouts of the report, for the data
! that tests/refinement/cycles/test_qm_output_cycles_micro.cpp sets in the
! data model: slot k holds p(k) = 0.25 k + 0.125, its shift k/64 and its
! standard deviation k/128.  Cases: the hkl-dependent shifts of the
! triclinic form (ModS 101), of -3 (108, two extra quartic terms), of three
! hkl conditions and of three plain shifts; the S_HKL strain of the
! triclinic class with the Lorentzian mixing (profile 7), of -3m1 (one
! extra term) and of 4/m (one extra term), each with its GSTR records; the
! general quartic form with the harmonic size coefficients and the general
! size parameters (Str 3, Size-Model 20); the strain harmonics (Str 4); the
! additional strain parameters; the size conditions and the quadratic size
! form; the special reflections of a constant-wavelength and of a
! time-of-flight pattern; the multi-axial preferred orientation of two
! axes with cone integration.  Each block starts with a line "@<name>".
!   gfortran -ffree-line-length-none -o /tmp/gen_micro tools/gen_micro_reports_gfortran.f90 && /tmp/gen_micro > tests/fixtures/cycle_report/micro_sections.txt
program gen_micro_reports
implicit none
integer :: k, i, j
real :: p(200), sy(200), sz(200)
integer :: shf(5,3)
real :: szt(5,3)
integer :: hsp(4,2)
data shf / 1,0,0,2,0,  0,1,1,2,1,  1,1,0,3,1 /
data szt / 1.,0.,0.,2.,0.,  0.,1.,1.,2.,1.,  1.,1.,0.,3.,1. /
data hsp / 1,0,4,0,  2,1,3,1 /
do k = 1, 200
  p(k) = 0.25*real(k) + 0.125; sy(k) = real(k)/64.; sz(k) = real(k)/128.
end do

! ---------------- ModS 101
write(*,'(a)') '@shift101 listing'
write(*,'(//a/)') ' => Additional Shift Parameters'
write(*,'(a)') ' =>        D2_200              D2_020              D2_002              D2_011              D2_101              D2_110'
write(*,'(1(1x,6(3f7.3,1x)))') (p(k), sy(k), sz(k), k = 64, 69)
write(*,'(a)') ' =>        D4_400                   D4_040                   D4_004                   D4_220                     D4_202 '
write(*,'(1(1x,5(3f8.4,1x)))') (p(k), sy(k), sz(k), k = 70, 74)
write(*,'(a)') ' =>        D4_022                   D4_211                   D4_121                   D4_112                     D4_310'
write(*,'(1(1x,5(3f8.4,1x)))') (p(k), sy(k), sz(k), k = 75, 79)
write(*,'(a)') ' =>        D4_301                   D4_130                   D4_103                   D4_013                     D4_031'
write(*,'(1(1x,5(3f8.4,1x)))') (p(k), sy(k), sz(k), k = 80, 84)
write(*,'(//)')
write(*,'(a)') '@shift101 summary'
write(*,'(/a/)') ' => Additional Shift Parameters'

! ---------------- ModS 108 (-3): D4_211 and D4_121 beyond the common terms
write(*,'(a)') '@shift108 listing'
write(*,'(//a/)') ' => Additional Shift Parameters'
write(*,'(a)') ' =>        D2_200              D2_002'
write(*,'(1(1x,2(3f8.4,1x)))') (p(k), sy(k), sz(k), k = 64, 65)
write(*,'(a)') ' =>        D4_400                   D4_004                   D4_112                   D4_211                   D4_121'
write(*,'(1(1x,5(3f8.4,1x)))') (p(k), sy(k), sz(k), k = 70, 74)
write(*,'(//)')
write(*,'(a)') '@shift108 summary'
write(*,'(/a/)') ' => Additional Shift Parameters'

! ---------------- ModS -3: three hkl conditions
write(*,'(a)') '@shift-3 listing'
write(*,'(//a/)') ' => Additional Shift Parameters'
do i = 1, 3
  write(*,'(1(3x,5(i3,a),3f12.5))') shf(1,i), 'H + ', shf(2,i), 'K + ', shf(3,i), 'L = ', shf(4,i), 'n +/- ', &
        shf(5,i), '   Shift-param:', p(63+i), sy(63+i), sz(63+i)
end do
write(*,'(//)')
write(*,'(a)') '@shift-3 summary'
write(*,'(/a/)') ' => Additional Shift Parameters'
do i = 1, 3
  write(*,'(1(3x,5(i3,a),2f12.5))') shf(1,i), 'H + ', shf(2,i), 'K + ', shf(3,i), 'L = ', shf(4,i), 'n +/- ', &
        shf(5,i), '   Shift-param:', p(63+i), sz(63+i)
end do

! ---------------- ModS 1: three plain shifts
write(*,'(a)') '@shift1 listing'
write(*,'(//a/)') ' => Additional Shift Parameters'
write(*,'(a,a)') '    Shift1   delta   Sigma   Shift2   delta   Sigma   Shift3   delta   Sigma '
write(*,'(1(1x,5(3f8.4,1x)))') (p(k), sy(k), sz(k), k = 38, 40)
write(*,'(//)')
write(*,'(a)') '@shift1 summary'
write(*,'(/a/)') ' => Additional Shift Parameters'
write(*,'(22x,a)') ' Shift1    Shift2    Shift3'
write(*,'(22x,3f10.5/22x,3f10.5)') p(38), p(39), p(40), sz(38), sz(39), sz(40)

! ---------------- Str 1, Strain-Model 1, profile 7
write(*,'(a)') '@strain1 listing'
write(*,'(/a/)') ' => Generalized S_HKL strain parameters:'
write(*,'(a)') ' =>           S_400                      S_040                      S_004                      S_220                        S_202 '
write(*,'(1(1x,5(3f12.6,1x)))') (p(k), sy(k), sz(k), k = 18, 22)
write(*,'(a)') ' =>           S_022                      S_211                      S_121                      S_112                        S_310'
write(*,'(1(1x,5(3f12.6,1x)))') (p(k), sy(k), sz(k), k = 23, 27)
write(*,'(a)') ' =>           S_301                      S_130                      S_103                      S_013                        S_031'
write(*,'(1(1x,5(3f12.6,1x)))') (p(k), sy(k), sz(k), k = 28, 32)
write(*,'(/a)') ' =>   Lorentzian-Anisotropic-Strain Mixing Parameter'
write(*,'(5x,3f12.6)') p(33), sy(33), sz(33)
write(*,'(a)') '@strain1 summary'
write(*,'(/a/)') ' => Generalized S_HKL strain parameters ==>'
write(*,'(a)') ' =>    S_400       S_040       S_004       S_220       S_202 '
write(*,'(5f12.6/5f12.5)') p(18:22), sz(18:22)
write(*,'(a)') ' =>    S_022       S_211       S_121       S_112       S_310'
write(*,'(5f12.5/5f12.6)') p(23:27), sz(23:27)
write(*,'(a)') ' =>    S_301       S_130       S_103       S_013       S_031'
write(*,'(5f12.6/5f12.6)') p(28:32), sz(28:32)
write(*,'(/a)') ' =>   Lorentzian-Anisotropic-Strain Mixing Parameter'
write(*,'(5x,2f12.6)') p(33), sz(33)
write(*,'(a)') '@strain1 rpa'
do j = 18, 28, 5
  write(*,'(a,6f12.6)') 'GSTR ', p(j:j+4)
  write(*,'(a,6f12.6)') 'SIGM ', sz(j:j+4)
end do

! ---------------- Str 1, Strain-Model 9 (-3m1): S_211 beyond the common terms
write(*,'(a)') '@strain9 listing'
write(*,'(/a/)') ' => Generalized S_HKL strain parameters:'
write(*,'(a)') ' =>             S_400                        S_004                        S_112                        S_211'
write(*,'(1(1x,4(3f12.6,1x)))') (p(k), sy(k), sz(k), k = 18, 21)
write(*,'(a)') '@strain9 summary'
write(*,'(/a/)') ' => Generalized S_HKL strain parameters ==>'
write(*,'(a)') ' =>    S_400       S_004       S_112       S_211'
write(*,'(4f12.6/4f12.6)') p(18:21), sz(18:21)
write(*,'(a)') '@strain9 rpa'
write(*,'(a,6f12.6)') 'GSTR ', p(18:21)
write(*,'(a,6f12.6)') 'SIGM ', sz(18:21)

! ---------------- Str 1, Strain-Model 4 (4/m): S_310 beyond the common terms
write(*,'(a)') '@strain4 listing'
write(*,'(/a/)') ' => Generalized S_HKL strain parameters:'
write(*,'(a)') ' =>             S_400                        S_004                        S_220                        S_202' // &
               '                        S_310'
write(*,'(1(1x,5(3f12.6,1x)))') (p(k), sy(k), sz(k), k = 18, 22)
write(*,'(a)') '@strain4 summary'
write(*,'(/a/)') ' => Generalized S_HKL strain parameters ==>'
write(*,'(a)') ' =>    S_400       S_004       S_220       S_202       S_310'
write(*,'(5f12.6/5f12.6)') p(18:22), sz(18:22)

! ---------------- Str 3, Strain-Model 0, Size-Model 20
write(*,'(a)') '@str3 listing'
write(*,'(/a)') ' => Spherical Harmonics coeff.(size):'
write(*,'(3(/3(1x,3f14.6)))') (p(k), sy(k), sz(k), k = 51, 59)
write(*,'(//a//)') ' => Generalized strain parameters:'
write(*,'(1(1x,5(3f8.2,1x)))') (p(k), sy(k), sz(k), k = 18, 22)
write(*,'(//)')
write(*,'(1(1x,5(3f8.2,1x)))') (p(k), sy(k), sz(k), k = 23, 27)
write(*,'(//a//)') ' => Generalized size parameters ==>'
write(*,'(2x,9f12.4/2x,9f12.4)') (p(k), sy(k), sz(k), k = 51, 56)
write(*,'(a)') '@str3 summary'
write(*,'(/a)') ' => Spherical Harmonics coeff.(size):'
write(*,'(3(/3(1x,2f11.5)))') (p(k), sz(k), k = 51, 59)
write(*,'(/a/)') ' => Generalized strain parameters ==>'
write(*,'(5f10.5/5f10.5)') p(18:22), sz(18:22)
write(*,'(5f10.5/5f10.5)') p(23:27), sz(23:27)
write(*,'(a)') ' '
write(*,'(/a/)') ' => Generalized size parameters ==>'
write(*,'(6f12.6/6f12.6)') p(51:56), sz(51:56)
write(*,'(a)') ' '
write(*,'(a)') '@str3 rpa'
write(*,'(a,5f10.5)') 'GSTR ', p(18:22)
write(*,'(a,5f10.5)') 'SIGM ', sz(18:22)
write(*,'(a,5f10.5)') 'GSTR ', p(23:27)
write(*,'(a,5f10.5)') 'SIGM ', sz(23:27)

! ---------------- Str 4: strain harmonics
write(*,'(a)') '@str4 listing'
write(*,'(//a//)') ' => Spherical harmonics strain parameters:'
write(*,'(1(1x,5(3f12.6,1x)))') (p(k), sy(k), sz(k), k = 18, 22)
write(*,'(//)')
write(*,'(1(1x,5(3f12.6,1x)))') (p(k), sy(k), sz(k), k = 23, 27)
write(*,'(a)') '@str4 summary'
write(*,'(/a/)') ' => Spherical harmonics strain parameters ==>'
write(*,'(5f12.6/5f12.6)') p(18:22), sz(18:22)
write(*,'(5f12.6/5f12.6)') p(23:27), sz(23:27)
write(*,'(a)') ' '

! ---------------- Str 0, Strain-Model 9: additional strain parameters
write(*,'(a)') '@extra strain listing'
write(*,'(//a//)') ' => Additional strain parameters:'
write(*,'(1(1x,5(3f8.2,1x)))') (p(k), sy(k), sz(k), k = 21, 25)
write(*,'(//)')
write(*,'(a)') '@extra strain summary'
write(*,'(/a/)') ' => Additional strain parameters ==>'
write(*,'(5f10.5/5f10.5)') p(21:25), sz(21:25)

! ---------------- Size-Model -3: three hkl conditions; Size-Model 30
write(*,'(a)') '@size-3 listing'
write(*,'(/a)') ' => Size-broadening parameters + hkl-conditions:'
do i = 1, 3
  write(*,'(1(3x,5(f6.2,a),3f12.5))') szt(1,i), ' H + ', szt(2,i), ' K + ', szt(3,i), ' L = ', szt(4,i), ' n +/- ', &
        szt(5,i), '   Size-param:', p(50+i), sy(50+i), sz(50+i)
end do
write(*,'(a)') '@size-3 summary'
write(*,'(/a)') ' => Size-broadening parameters + hkl-conditions:'
do i = 1, 3
  write(*,'(1(3x,5(f6.2,a),2f12.5))') szt(1,i), ' H + ', szt(2,i), ' K + ', szt(3,i), ' L = ', szt(4,i), ' n +/- ', &
        szt(5,i), '   Size-param:', p(50+i), sz(50+i)
end do
write(*,'(a)') '@size30 listing'
write(*,'(/a)') ' => Quadratic form coefficients (size): h2  k2  l2  2hk  2hl  2kl'
write(*,'(3(/3(1x,3f14.6)))') (p(k), sy(k), sz(k), k = 51, 59)
write(*,'(a)') '@size30 summary'
write(*,'(/a)') ' => Quadratic form coefficients (size): h2  k2  l2  2hk  2hl  2kl'
write(*,'(3(/3(1x,2f11.5)))') (p(k), sz(k), k = 51, 59)

! ---------------- special reflections: two in phase 2 after three of phase 1, lastused(2) = 120
write(*,'(a)') '@special cw'
write(*,'(//a/a,a)') ' => Parameters of special reflections selected by the user:', &
  '   h   k   l  nvk      D-HG^2      Sigma       D-HL       Sigma       Shift       Sigma', &
  '       Del_U       Sigma        Del_Y      Sigma'
do j = 1, 2
  write(*,'(3i4,i5,10f12.5)') hsp(:,j), (p(k), sz(k), k = 135 + 5*(j-1) + 1, 135 + 5*(j-1) + 5)
end do
write(*,'(a)') '@special tof'
write(*,'(//a/a,a)') ' => Parameters of special reflections selected by the user:', &
  '   h   k   l  nvk      D-HG^2      Sigma       D-HL       Sigma       Shift       Sigma', &
  '     Del_alpha     Sigma      Del_beta     Sigma'
do j = 1, 2
  write(*,'(3i4,i5,2f12.3,8f12.5)') hsp(:,j), (p(k), sz(k), k = 135 + 5*(j-1) + 1, 135 + 5*(j-1) + 5)
end do

! ---------------- two axes with cone integration (Nor 3, 40 steps), values inside their ranges
write(*,'(a)') '@multiaxial'
write(*,'(//a)') ' =>  March-Dollase multi-axial model for preferred orientation '
write(*,'(a,i5)') '     Number of Preferred Orientation Directions: ', 2
write(*,'(a,i5)') '     Number of Steps for Integration of cones around (hkl): ', 40
write(*,'(a)') '     Pref-hkl         March-Dollase(r)          Fraction  '
write(*,'(3f6.2,2(f12.4,f9.4))') 1.0, 0.0, 0.0, 0.85, sz(85), 0.3, sz(86)
write(*,'(3f6.2,2(f12.4,f9.4))') 0.0, 0.0, 1.0, 1.2, sz(87), 0.7, sz(88)
end program gen_micro_reports
