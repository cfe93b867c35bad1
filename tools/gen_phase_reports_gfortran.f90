! The report sections of one phase in one pattern, written by gfortran with
! the record layouts of the report, for the data that
! tests/refinement/cycles/test_qm_output_cycles_phase_reports.cpp sets in the data
! model: slot k holds p(k) = 0.25 k + 0.125 (the scale 0.0123456789), its
! shift k/64 and its standard deviation k/128; the direct cell and its
! standard deviations are set apart.  Cases: a constant-wavelength phase
! with profile 7 and no strain model (with harmonic Lorentzian sizes, a
! second wavelength and phase shifts), one with profile 5 and a strain
! model, a time-of-flight phase with profile 9, an integrated-intensity
! phase with seven domains, one with seven scale factors, and the
! single-crystal reflection file of two phases.  Each block starts with a
! line "@<name>"; the test compares the lines a section writes with them.
!   gfortran -o /tmp/gen_phase tools/gen_phase_reports_gfortran.f90 && /tmp/gen_phase > tests/fixtures/cycle_report/phase_sections.txt
program gen_phase_reports
implicit none
integer :: k, j, n, i
real :: p(120), sy(120), sz(120), dcv(6), dcs(6), x(24), sx(24), s, v
integer :: sc(6,6), dom(23)
data sc / 1,2,3,4,5,12,  20,21,22,23,24,25,  26,27,28,29,30,31,  32,33,34,36,37,38, &
          98,99,100,101,102,103,  104,105,106,107,108,109 /
data dom / 2,3,4,5,12,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,36,37,38 /
do k = 1, 120
  p(k) = 0.25*real(k) + 0.125; sy(k) = real(k)/64.; sz(k) = real(k)/128.
end do
p(1) = 0.0123456789
dcv = (/ 5.125, 6.25, 7.375, 90.0, 100.5, 120.0 /)
do j = 1, 6
  dcs(j) = real(j)/256.
end do
! shifts of the metric slots 6..11 are sy(6..11)

! ---------------- constant wavelength, profile 7, no strain model, 3 harmonics
write(*,'(a)') '@cw7 listing'
call cw_listing(.true.)
write(*,'(a)') ' => Lorenzian size parameter for harmonics'
write(*,'(a)') '    Harmonic       Value       Shift       Sigma'
do n = 1, 3
  write(*,'(i12,3f12.5)') n, p(50+n), sy(50+n), sz(50+n)
end do
write(*,'(a)') ' => U,V,W for Lambda(2): '
do k = 43, 45
  write(*,'(5x,3f8.5)') p(k), sy(k), sz(k)
end do
write(*,'(a)') ' => Further shape parameters (S_L and D_L): '
do k = 41, 42
  write(*,'(5x,3f10.6)') p(k), sy(k), sz(k)
end do
write(*,'(//a)') ' =>  Phase-dependent shift parameters '
write(*,'(a,3f14.6)') '       Zero_Ph: ', p(95), sy(95), sz(95)
write(*,'(a,3f14.6)') '      SyCos_Ph: ', p(96), sy(96), sz(96)
write(*,'(a,3f14.6)') '      SySin_Ph: ', p(97), sy(97), sz(97)
write(*,'(a)') '@cw7 summary'
call cw_summary(.true.)
write(*,'(a/a)') ' => Lorentzian size parameter for harmonics', '    Harmonic       Value       Sigma'
do n = 1, 3
  write(*,'(i12,2f12.5)') n, p(50+n), sz(50+n)
end do
write(*,'(a/3(27x,2f10.5/)/)') ' => U,V,W for Lambda(2)  : ', (p(k),sz(k), k=43,45)
write(*,'(/a/2(27x,2e14.6/)/)') ' => Add. shape parameters: ', (p(k),sz(k), k=41,42)
write(*,'(//a)') ' =>  Phase-dependent shift parameters '
write(*,'(a,2f14.6)') '       Zero_Ph: ', p(95), sz(95)
write(*,'(a,2f14.6)') '      SyCos_Ph: ', p(96), sz(96)
write(*,'(a,2f14.6)') '      SySin_Ph: ', p(97), sz(97)
write(*,'(a)') '@cw7 rpa'
call profile_record(.true.)

! ---------------- constant wavelength, profile 5, strain model 1
write(*,'(a)') '@cw5 listing'
call cw_listing(.false.)
write(*,'(a)') '@cw5 summary'
call cw_summary(.false.)
write(*,'(a)') '@cw5 rpa'
call profile_record(.false.)

! ---------------- time of flight, profile 9, no strain model
write(*,'(a)') '@tof9 listing'
write(*,'(a)') ''
write(*,'(a,3f16.9)') ' => Overall scale factor       : ', p(1), sy(1), sz(1)
write(*,'(a,3f12.6)') ' => T.O.F. Extinction parameter: ', p(17), sy(17), sz(17)
write(*,'(a,3f12.6)') ' => Overall temperature  factor: ', p(2), sy(2), sz(2)
write(*,'(a)') ' => T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0: '
do k = 3, 5
  write(*,'(5x,3f12.6)') p(k), sy(k), sz(k)
end do
write(*,'(a,3f12.6)') ' => T.O.F. Gaussian variance Sig-Q: ', p(15), sy(15), sz(15)
write(*,'(a,3f12.5)') ' => T.O.F. Isotropic Gaussian strain parameter (G-strain):: ', p(16), sy(16), sz(16)
write(*,'(a,3f12.5)') ' => T.O.F. Isotropic Gaussian  Size  parameter (G-size)  :: ', p(34), sy(34), sz(34)
write(*,'(a,3f12.5)') ' => T.O.F. Anisotropic Lorentzian  Size  parameter (Ani-LorSize)  :: ', p(51), sy(51), sz(51)
write(*,'(a)') ' => T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: '
do k = 46, 48
  write(*,'(5x,3f12.6)') p(k), sy(k), sz(k)
end do
write(*,'(a)') ' => T.O.F. Isotropic Lorentzian strain and size parameters (LStr,LSiz): '
do k = 49, 50
  write(*,'(5x,3f12.6)') p(k), sy(k), sz(k)
end do
write(*,'(a)') ' => Model-dependent Strain parameters s2,s1,s0: '
do k = 18, 20
  write(*,'(5x,3f12.6)') p(k), sy(k), sz(k)
end do
write(*,'(a)') ' => Direct cell parameters: '
do j = 1, 6
  write(*,'(4x,3f12.6)') dcv(j), sy(5+j), dcs(j)
end do
write(*,'(a)') ' => Preferred orientation parameters: '
do k = 12, 13
  write(*,'(5x,3f12.6)') p(k), sy(k), sz(k)
end do
write(*,'(a)') ' => T.O.F. Peak shape parameter a0,b0,a1,b1/kappa: '
write(*,'(4x,3f12.6)') p(14), sy(14), sz(14)
do k = 35, 37
  write(*,'(4x,3f12.6)') p(k), sy(k), sz(k)
end do
write(*,'(a)') ' => Absorption parameters: '
do k = 41, 42
  write(*,'(5x,3f10.6)') p(k), sy(k), sz(k)
end do
write(*,'(a)') '@tof9 summary'
write(*,'(/a,2f16.9)') ' => Overall scale factor       : ', p(1), sz(1)
write(*,'(a,2f12.6)') ' => T.O.F. Extinction parameter: ', p(17), sz(17)
write(*,'(a,2f12.6)') ' => Overall temperature  factor: ', p(2), sz(2)
write(*,'(a/3(5x,2f12.6/))') ' => T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0: ', (p(k), sz(k), k=3,5)
write(*,'(a,2f12.6)') ' => T.O.F. Gaussian variance Sig-Q: ', p(15), sz(15)
write(*,'(a,2f12.5)') ' => T.O.F. Isotropic Gaussian Strain parameter (G-strain): ', p(16), sz(16)
write(*,'(a,2f12.5)') ' => T.O.F. Isotropic Gaussian Size   parameter (G-size)  : ', p(34), sz(34)
write(*,'(a,2f12.5)') ' => T.O.F. Anisotropic Lorentzian  Size  parameter (Ani-LorSize): ', p(51), sz(51)
write(*,'(a/3(5x,2f12.6/))') ' => T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: ', (p(k), sz(k), k=46,48)
write(*,'(a/2(5x,2f12.6/))') ' => T.O.F. Lorentzian strain and size parameters (LStr,LSiz): ', (p(k), sz(k), k=49,50)
write(*,'(a/6(4x,2f12.6/))') ' => Direct cell parameters: ', (dcv(j), dcs(j), j=1,6)
write(*,'(a/2(5x,2f12.6/))') ' => Preferred orientation parameters: ', (p(k), sz(k), k=12,13)
write(*,'(a/6(4x,3f12.6/))') ' => T.O.F. Peak shape parameter alpha0,beta0,beta1,alphaQ,betaQ: ', &
  p(14), sz(14), (p(k), sz(k), k=35,39)
write(*,'(/a/2(27x,2e14.6/)/)') ' => Absorption parameters: ', (p(k),sz(k), k=41,42)
write(*,'(a)') '@tof9 rpa'
call profile_record(.true.)

! ---------------- integrated intensities, seven domains
! the domain slots hold small fractions: slot dom(i) = i/16 + 1/64
do i = 1, 23
  p(dom(i)) = real(i)/16. + 1./64.
end do
do i = 1, 23
  x(i) = p(dom(i)); sx(i) = sz(dom(i))
end do
s = 0.; v = 0.
do i = 1, 6
  s = s + x(i); v = v + sx(i)*sx(i)
end do
x(7) = 1. - s; sx(7) = sqrt(v)
write(*,'(a)') '@dom listing'
write(*,'(a)') ''
write(*,'(a,3f16.6)') ' => Scale factor : ', p(1), sy(1), sz(1)
write(*,'(a)') ''
write(*,'(a)') ' => Domain Fractions ( 1: 5): '
write(*,'(5x,3f16.6)') (p(dom(i)), sy(dom(i)), sz(dom(i)), i=1,5)
write(*,'(a)') ''
write(*,'(a)') ''
write(*,'(a)') ' => Domain Fractions ( 6:11): '
write(*,'(5x,3f16.6)') (p(dom(i)), sy(dom(i)), sz(dom(i)), i=6,11)
write(*,'(a)') ''
write(*,'(a,i2,a,2f16.6)') ' => Domain Fraction  ( ', 7, '): ', x(7), sx(7)
write(*,'(a)') ''
write(*,'(a)') ''
write(*,'(a)') ' => Extinction Parameters: '
write(*,'(5x,3f16.6)') (p(k), sy(k), sz(k), k=13,19)
write(*,'(a)') ''
write(*,'(a)') ''
write(*,'(a)') ' => Lambda/2 param: '
write(*,'(6x,3f16.6)') p(35), sy(35), sz(35)
write(*,'(a)') ''
write(*,'(a)') '@dom summary'
write(*,'(/a//)') ' ==> OVERALL PARAMETERS:'
write(*,'(/a,2f16.6/)') ' => Scale factor           : ', p(1), sz(1)
do i = 1, 7
  write(*,'(a,i2,a,2f16.6)') ' => Domain fraction ( ', i, '):  ', x(i), sx(i)
end do
write(*,'(/a/7(a,2f16.6/))') ' => Extinction parameters: ', ('     ', p(k), sz(k), k=13,19)

! ---------------- integrated intensities, seven scale factors, a Laue pattern
write(*,'(a)') '@scales listing'
write(*,'(a)') ''
write(*,'(a)') ' => Scale factors ( 1: 6): '
write(*,'(5x,3f16.6)') (p(sc(i,1)), sy(sc(i,1)), sz(sc(i,1)), i=1,6)
write(*,'(a)') ''
write(*,'(a)') ''
write(*,'(a)') ' => Scale factors ( 7:12): '
write(*,'(5x,3f16.6)') (p(sc(i,2)), sy(sc(i,2)), sz(sc(i,2)), i=1,6)
write(*,'(a)') ''
write(*,'(a)') ''
write(*,'(a)') ' => Extinction Parameters: '
write(*,'(5x,3f16.6)') (p(k), sy(k), sz(k), k=13,19)
write(*,'(a)') ''
write(*,'(a)') '@scales summary'
write(*,'(/a//)') ' ==> OVERALL PARAMETERS:'
write(*,'(/a/6(a,2f16.6/))') ' => Scale factors ( 1: 6): ', ('     ', p(sc(i,1)), sz(sc(i,1)), i=1,6)
write(*,'(/a/6(a,2f16.6/))') ' => Scale factors ( 7:12): ', ('     ', p(sc(i,2)), sz(sc(i,2)), i=1,6)
write(*,'(/a/7(a,2f16.6/))') ' => Extinction parameters: ', ('     ', p(k), sz(k), k=13,19)

! ---------------- the single-crystal reflection file of two phases
! phase 1: no vectors; reflections (1,0,0) gam 0.5, (1,1,0) gam 0, (2,-1,3) gam 1, (0,0,4) gam 0.25
! phase 2: UB matrix, nvk = -1 (k = 0.5, 0, 0.25), reflections (1,2,3) v 1 and (-1,0,2) v 1
! (after the code e1 e2 e3 of 0, the extinction factor y and q^2; a satellite then its position)
write(*,'(a)') '@int'
write(*,'(a)') 'Simulated single crystal'
write(*,'(a)') '(3i4,2f13.4,i3,5f8.4)'
write(*,'(a)') '!  Lambda  Itypdata  iPow '
write(*,'(f8.4,2i8)') 0.8125, 0, 1
write(*,'(a)') '!  h   k   l      Gcalc   pseudo-sig  Cod  e1  e2  e3 Extinction(y) q(=sin^2(gam)'
write(*,'(3i4,2f13.4,i3,5f8.4)') 1, 0, 0, 1234.5625, 0.1, 1, 0.0, 0.0, 0.0, 0.9375, 0.5
write(*,'(3i4,2f13.4,i3,5f8.4)') 1, 1, 0, 10.0, 0.1, 1, 0.0, 0.0, 0.0, 0.5, 0.0
write(*,'(3i4,2f13.4,i3,5f8.4)') 2, -1, 3, 20.0, 0.1, 1, 0.0, 0.0, 0.0, 0.5, 1.0
write(*,'(3i4,2f13.4,i3,5f8.4)') 0, 0, 4, 87.25, 0.1, 1, 0.0, 0.0, 0.0, 0.875, 0.25
write(*,'(a)') 'Simulated single crystal'
write(*,'(a)') '(4i4,2f13.4,i3,5f8.4,4x,3f9.4)'
write(*,'(a)') '!  Lambda  Itypdata  iPow  polarp  polarm  UB_mat '
write(*,'(f8.4,2i8,2f10.5,i5)') 0.8125, 1, 0, 0.875, -0.625, 1
write(*,'(3f12.7)') 0.125, 0.0, 0.0
write(*,'(3f12.7)') 0.0, 0.25, 0.0
write(*,'(3f12.7)') 0.0, 0.0, -0.375
write(*,'(i5)') -1
write(*,'(a)') '!  h   k   l nvk      Gcalc   pseudo-sig  Cod  e1  e2  e3 Extinction(y) q(=sin^2(gam)'// &
    '   h+k (satellite position)'
! (F data: the square roots of 55.5 and 9.125)
write(*,'(4i4,2f13.4,i3,5f8.4,4x,3f9.4)') 1, 2, 3, 1, sqrt(55.5), 0.1, 1, 0.0, 0.0, 0.0, 0.75, 0.0, 1.5, 2.0, 3.25
write(*,'(4i4,2f13.4,i3,5f8.4,4x,3f9.4)') -1, 0, 2, 1, sqrt(9.125), 0.1, 1, 0.0, 0.0, 0.0, 1.0, 0.5, -0.5, 0.0, 2.25

contains

! The run-time listing layout of a constant-wavelength phase, the strain
! group only without a strain model, with its triples.
subroutine cw_listing(strain)
  logical, intent(in) :: strain
  character(len=512) :: g
  if (strain) then
    g = "(/' => Overall scale factor: ',3F16.9/' => Eta(p-Voigt) or m(Pearson VII): ',3F10.6/"
  else
    g = "(/' => Overall scale factor: ',3F16.9/' => Eta(p-Voigt) or m(Pearson VII): ',3F12.6/"
  end if
  g = trim(g) // "' => Overall tem. factor: ',3f12.6/" // &
      "' => Halfwidth parameters: ',/,3(5X,3F12.6,/)," // &
      "' => Cell parameters: ',/,6(4x,3F12.6,/)," // &
      "' => Preferred orientation: ',/,2(5X,3F12.6,/)," // &
      "' => Asymmetry parameters: ',/,4(5X,3F12.6,/)," // &
      "' => X and Y parameters: ',/,2(5X,3F12.6,/),"
  if (strain) g = trim(g) // "' => Strain parameters: ',/,3(5x,3F12.6,/),"
  g = trim(g) // "' => Size   parameters (G,L): ',2(/5x,3F12.6) )"
  if (strain) then
    write(*,g) p(1),sy(1),sz(1), p(17),sy(17),sz(17), p(2),sy(2),sz(2), (p(k),sy(k),sz(k), k=3,5), &
      (dcv(j),sy(5+j),dcs(j), j=1,6), (p(k),sy(k),sz(k), k=12,13), p(14),sy(14),sz(14), &
      (p(k),sy(k),sz(k), k=35,37), (p(k),sy(k),sz(k), k=15,16), (p(k),sy(k),sz(k), k=18,20), &
      p(34),sy(34),sz(34), p(51),sy(51),sz(51)
  else
    write(*,g) p(1),sy(1),sz(1), p(17),sy(17),sz(17), p(2),sy(2),sz(2), (p(k),sy(k),sz(k), k=3,5), &
      (dcv(j),sy(5+j),dcs(j), j=1,6), (p(k),sy(k),sz(k), k=12,13), p(14),sy(14),sz(14), &
      (p(k),sy(k),sz(k), k=35,37), (p(k),sy(k),sz(k), k=15,16), &
      p(34),sy(34),sz(34), p(51),sy(51),sz(51)
  end if
end subroutine

! The compact summary of a constant-wavelength phase, the strain line only
! without a strain model.
subroutine cw_summary(strain)
  logical, intent(in) :: strain
  character(len=512) :: g
  g = "(' => overall scale factor : ',2g14.7/,' => Eta(p-v) or m(p-vii) : ',2F10.5/," // &
      "' => Overall tem. factor  : ',2F10.5/," // &
      "' => Halfwidth parameters : ',2F10.5/2(27X,2F10.5,/)," // &
      "' => Preferred orientation: ',2F10.5/27X,2F10.5/," // &
      "' => Asymmetry parameters : ',2F10.5/3(27X,2F10.5,/)," // &
      "' => X and y parameters   : ',2F10.5/27X,2F10.5/,"
  if (strain) g = trim(g) // "' => Strain parameters    : ',2F10.5/2(27X,2F10.5,/),"
  g = trim(g) // "' => Size parameters (G,L): ',2F10.5/27X,2F10.5)"
  if (strain) then
    write(*,g) p(1),sz(1), p(17),sz(17), (p(k),sz(k), k=2,5), (p(k),sz(k), k=12,14), (p(k),sz(k), k=35,37), &
      (p(k),sz(k), k=15,16), (p(k),sz(k), k=18,20), p(34),sz(34), p(51),sz(51)
  else
    write(*,g) p(1),sz(1), p(17),sz(17), (p(k),sz(k), k=2,5), (p(k),sz(k), k=12,14), (p(k),sz(k), k=35,37), &
      (p(k),sz(k), k=15,16), p(34),sz(34), p(51),sz(51)
  end if
end subroutine

! The profile record of the run-parameter file; with a strain model the
! values stop after slot 16 and the record ends with "STRA " alone.
subroutine profile_record(strain)
  logical, intent(in) :: strain
  character(len=*), parameter :: g = "('SCAL ',2F14.9/, 'SHAP ',2F9.5/,'BOVE ',2F9.4/, 'HUVW ',6F9.4/," // &
    " 'PREF ',4F9.4/, 'ASYM ',8F9.4/,'XYPA ',4F9.4/, 'STRA ',6F9.4/,'SIZE ',4F9.4)"
  if (strain) then
    write(*,g) p(1),sz(1), p(17),sz(17), p(2),sz(2), (p(k),sz(k), k=3,5), &
      (p(k),sz(k), k=12,13), p(14),sz(14), (p(k),sz(k), k=35,37), (p(k),sz(k), k=15,16), (p(k),sz(k), k=18,20), &
      p(34),sz(34), p(51),sz(51)
  else
    write(*,g) p(1),sz(1), p(17),sz(17), p(2),sz(2), (p(k),sz(k), k=3,5), &
      (p(k),sz(k), k=12,13), p(14),sz(14), (p(k),sz(k), k=35,37), (p(k),sz(k), k=15,16)
  end if
end subroutine

end program gen_phase_reports
