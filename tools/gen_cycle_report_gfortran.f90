! Sections of the cycle report written by gfortran with the record layouts
! of the report, for the data that tests/refinement/cycles/test_qm_output_cycles.cpp
! sets in the data model: the global items of a 2theta pattern (block A),
! the background sections of every background model (blocks B), and the
! anisotropic and form-factor items of two atoms, one a multipole atom
! whose betas are listed again (block C), the atoms and internal items of
! a rigid-body phase (block D), and the conversion constants of
! time-of-flight and energy patterns (blocks E).  Each block starts with a line
! "@<name>"; the test compares the listing and summary lines of a section
! with the lines of its block.
!   gfortran -o /tmp/gen_cycle tools/gen_cycle_report_gfortran.f90 && /tmp/gen_cycle > tests/fixtures/cycle_report/sections.txt
program gen_cycle_report
implicit none
integer :: j, i, k, iat
real :: gl(400), sy(400), sz(400), x(2,80), s1, d1, mom, smom
character(len=6) :: lab(2)
real :: b4(6), sb4(6)
! ---------------- A: globals of a 2theta pattern
write(*,'(a)') '@A listing'
write(*,'(a)') ''
write(*,'(a,i3)') ' ==> GLOBAL PARAMETERS FOR PATTERN#', 1
write(*,'(a)') ''
write(*,'(a)') ''
write(*,'(a,3f10.4)') ' => Zero-point: ', 0.375, 0.125, 0.0625
write(*,'(a,3f10.6)') ' => Refined wavelength (Lambda1): ', 1.625, 0.125, 0.0625
write(*,'(a,3f10.6)') ' => Refined ratio(Lamba2/Lambda1): ', 0.625, 0.125, 0.0625
write(*,'(/A/3(1X,3F12.5/))') ' => Microabsorption parameters ==> ', 0.375,0.125,0.0625, 0.625,0.125,0.0625, 0.875,0.125,0.0625
write(*,'(A/1(5X,3E12.5))') ' => Background Polynomial Parameters ==>', 100.25,0.125,0.0625, (0.,0.,0., i=15,19)
write(*,'(a)') ''
write(*,'(a,3f8.4)') ' => Cos( theta)-shift parameter : ', 0.625, 0.125, 0.0625
write(*,'(a,3f8.4)') ' => Sin(2theta)-shift parameter : ', -0.125, 0.125, 0.0625
write(*,'(a)') '@A summary'
write(*,'(a)') ''
write(*,'(a,i3)') ' ==> GLOBAL PARAMETERS FOR PATTERN#', 1
write(*,'(a)') ''
write(*,'(a)') ''
write(*,'(a,2f10.4)') ' => Zero-point: ', 0.375, 0.0625
write(*,'(a,2f10.6)') ' => Refined wavelength (Lambda1): ', 1.625, 0.0625
write(*,'(a,2f10.6)') ' => Refined ratio(Lamba2/Lambda1): ', 0.625, 0.0625
write(*,'(/A/3(29X,2F12.5/))') ' => Microabsorption parameters ==> ', 0.375,0.0625, 0.625,0.0625, 0.875,0.0625
write(*,'(A/1(29X,2E12.5))') ' => Background Polynomial Parameters ==>', 100.25,0.0625, (0.,0., i=15,19)
write(*,'(A)') ' '
write(*,'(a,2f8.4)') ' => Cos( theta)-shift parameter : ', 0.625, 0.0625
write(*,'(a,2f8.4)') ' => Sin(2theta)-shift parameter : ', -0.125, 0.0625
! ---------------- B: background sections
do j = 1, 400
  gl(j) = real(j); sy(j) = real(j)/100.; sz(j) = real(j)/1000.
end do
write(*,'(a)') '@B interpolation listing'
write(*,'(A/1(5X,3E15.6))') ' => Background Parameters (linear interpolation)  ==>', (gl(j),sy(j),sz(j), j=14,16)
write(*,'(a)') '@B interpolation summary'
write(*,'(A/1(29X,2E15.6))') ' => Background Parameters (linear interpolation)  ==>', (gl(j),sz(j), j=14,16)
write(*,'(a)') '@B poly12 listing'
write(*,'(A/1(5X,3E12.5))') ' => Background Polynomial Parameters ==>', (gl(j),sy(j),sz(j), j=14,19)
write(*,'(5X,3E12.5)') (gl(j),sy(j),sz(j), j=20,25)
write(*,'(a)') '@B poly12 summary'
write(*,'(A/1(29X,2E12.5))') ' => Background Polynomial Parameters ==>', (gl(j),sz(j), j=14,19)
write(*,'(29X,2E12.5)') (gl(j),sz(j), j=20,25)
write(*,'(A)') ' '
write(*,'(a)') '@B debye listing'
write(*,'(A/1(5X,3E12.5))') ' => Background Polynomial Parameters ==>', (gl(j),sy(j),sz(j), j=14,19)
write(*,'(/A//A//1(3F10.4,2X,3F10.4))') ' => Background Debye-Parameters ==>', &
  '     Bc       DBc       SBc           d       Dd        Sd', &
  (gl(25+i),sy(25+i),sz(25+i),gl(31+i),sy(31+i),sz(31+i), i=1,6)
write(*,'(a)') '@B debye summary'
write(*,'(A/1(29X,2E12.5))') ' => Background Polynomial Parameters ==>', (gl(j),sz(j), j=14,19)
write(*,'(A)') ' '
write(*,'(/A//A//1(2F10.4,2X,2F10.4))') ' => Background Debye-Parameters ==>', &
  '      Bc        SBc            d       Sd', &
  (gl(25+i),sz(25+i),gl(31+i),sz(31+i), i=1,6)
write(*,'(A)') ' '
write(*,'(a)') '@B fourier listing'
write(*,'(A/1(5X,3E12.5))') ' =>  Cosine Fourier Background Parameters ==>', (gl(j),sy(j),sz(j), j=14,19)
write(*,'(5X,3E12.5)') (gl(j),sy(j),sz(j), j=20,25)
write(*,'(5X,3E12.5)') (gl(j),sy(j),sz(j), j=26,31)
write(*,'(a)') '@B fourier summary'
write(*,'(A/1(29X,2E12.5))') ' => Cosine Fourier Background Parameters ==>', (gl(j),sz(j), j=14,19)
write(*,'(29X,2E12.5)') (gl(j),sz(j), j=20,25)
write(*,'(29X,2E12.5)') (gl(j),sz(j), j=26,31)
write(*,'(A)') ' '
write(*,'(a)') '@B chebyshev listing'
write(*,'(A/1(5X,3E12.5))') ' =>  Chebychev Polynomials Background Parameters ==>', (gl(j),sy(j),sz(j), j=14,19)
write(*,'(5X,3E12.5)') (gl(j),sy(j),sz(j), j=20,25)
write(*,'(5X,3E12.5)') (gl(j),sy(j),sz(j), j=26,31)
write(*,'(5X,3E12.5)') (gl(j),sy(j),sz(j), j=32,37)
write(*,'(a)') '@B chebyshev summary'
write(*,'(A/1(29X,2E12.5))') ' => Chebychev Polynomials Background Parameters ==>', (gl(j),sz(j), j=14,19)
write(*,'(29X,2E12.5)') (gl(j),sz(j), j=20,25)
write(*,'(29X,2E12.5)') (gl(j),sz(j), j=26,31)
write(*,'(29X,2E12.5)') (gl(j),sz(j), j=32,37)
write(*,'(A)') ' '
write(*,'(a)') '@B user listing'
write(*,'(A/1(5X,3F15.6))') ' => Additional background coefficients (linear combination of user-given profiles)', &
  (gl(j),sy(j),sz(j), j=391,392)
write(*,'(a)') '@B user summary'
write(*,'(A/1(29X,2F15.6))') ' => Additional background coefficients (linear combination of user-given profiles)', &
  (gl(j),sz(j), j=391,392)
write(*,'(a)') '@B transform listing'
write(*,'(/A/1(10X,3F16.6))') ' => Background transforming coefficients ==>', (gl(j),sy(j),sz(j), j=14,17)
write(*,'(a)') '@B transform summary'
write(*,'(/A//A//4(F14.5)/4(F14.5))') ' => Background transforming coefficients  ==>', &
  '         a/Sa          b/Sb          c/Sc          d/Sd ', (gl(j),j=14,17), (sz(j),j=14,17)
write(*,'(A)') ' '
! ---------------- C: anisotropic and form-factor items
lab(1) = 'Fe1'; lab(2) = 'O1'
s1 = 2.0**(-11); d1 = 2.0**(-10)
do iat = 1, 2
  do k = 13, 80
    x(iat,k) = real(k)/100.
  end do
end do
do k = 13, 80
  x(1,k) = x(1,k) + d1
end do
write(*,'(a)') '@C listing'
write(*,'(a)') ''
write(*,'(a)') ' Atom         B11      DB11      SB11       B22      DB22      SB22       B33      DB33      SB33'
write(*,'(a)') '              B12      DB12      SB12       B13      DB13      SB13       B23      DB23      SB23'
write(*,'(1X,A,9F10.6/7X,9F10.6)') lab(1), (x(1,k), d1, s1, k=13,18)
write(*,'(1X,A,9F10.6/7X,9F10.6)') lab(2), (x(2,k), 0., 0., k=13,18)
write(*,'(/1X,A/)') "=>", "Form-Factor Parameters and ADPs:"
write(*,'(/1X,A)') "Atom      f1,3..     df1,3..     sf1,3..      f2,4..     df2,4..     sf2,4.."
write(*,'(/1X,A/)') "Atom      beta11    dbeta11    sbeta11   .... beta23    dbeta23      sbeta23"
write(*,'(1X,A,6F12.6/6(7X,6F12.6/))') lab(1), (x(1,k), d1, s1, k=13,32)
write(*,'(9(5X,6F12.6/))') (x(1,k), d1, s1, k=33,50)
write(*,'(1X,A,6F12.6/6(7X,6F12.6/))') lab(1), (x(1,k), d1, s1, k=13,18)
mom = x(1,19) + x(1,21); smom = s1 + s1
write(*,'(8X,A,F10.4,A,F10.4,A/)') "Magnetic Moment: ", mom, " (+/- ", smom, ") Bohr magnetons"
write(*,'(1X,A,6F12.6/6(7X,6F12.6/))') lab(2), (x(2,k), 0., 0., k=13,32)
write(*,'(8X,A,F10.4,A,F10.4,A/)') "Magnetic Moment: ", x(2,19), " (+/- ", 0., ") Bohr magnetons"
write(*,'(a)') '@C summary'
write(*,'(a)') ''
write(*,'(a)') ' =>   Anisotropic Betas*1E04'
write(*,'(a)') ''
write(*,'(a)') ' Name        B11     B22     B33     B12     B13     B23  '
write(*,'(a)') '            sB11    sB22    sB33    sB12    sB13    sB23  '
write(*,'(a)') ''
do k = 1, 6
  b4(k) = x(1,12+k)*10000.; sb4(k) = s1*10000.
end do
write(*,'(1X,A,1X,6F8.1/8X,6F8.1)') lab(1), b4, sb4
do k = 1, 6
  b4(k) = x(2,12+k)*10000.; sb4(k) = 0.
end do
write(*,'(1X,A,1X,6F8.1/8X,6F8.1)') lab(2), b4, sb4
write(*,'(/1X,A,A/)') "=>", "Form-Factor Parameters and ADPs:"
write(*,'(a)') 'Atom        f1        f2        f3        f4        f5        f6        f7'
write(*,'(a)') '           sf1       sf2       sf3       sf4       sf5       sf6       sf7'
write(*,'(a)') '            f8        f9       f10       f11       f12       f13       f14'
write(*,'(a)') '           sf8       sf9      sf10      sf11      sf12      sf13      sf14'
write(*,'(a)') '         bet11     bet22     bet33     bet12     bet13     bet23'
write(*,'(a)') '        sbet11    sbet22    sbet33    sbet12    sbet13    sbet23'
write(*,'(1X,A,7(1X,F9.5)/3(7X,7(1X,F9.5)/))') lab(1), (x(1,k),k=19,25), (s1,k=19,25), (x(1,k),k=26,32), (s1,k=26,32)
write(*,'(4(5X,7(1X,F9.5)/),2(5X,4(1X,F9.5)/))') (x(1,k),k=33,39), (s1,k=33,39), (x(1,k),k=40,46), (s1,k=40,46), &
   (x(1,k),k=47,50), (s1,k=47,50)
write(*,'(1X,A,6(1X,F9.5)/3(5X,6(1X,F9.5)/))') lab(1), (x(1,k),k=13,18), (s1,k=13,18)
write(*,'(8X,A,F10.4,A,F10.4,A/)') "Magnetic Moment: ", mom, " (+/- ", smom, ") Bohr magnetons"
write(*,'(1X,A,7(1X,F9.5)/3(7X,7(1X,F9.5)/))') lab(2), (x(2,k),k=19,25), (0.,k=19,25), (x(2,k),k=26,32), (0.,k=26,32)
write(*,'(8X,A,F10.4,A,F10.4,A/)') "Magnetic Moment: ", x(2,19), " (+/- ", 0., ") Bohr magnetons"
! ---------------- D: a rigid-body phase, atoms and internal items
call rigid_body()
! ---------------- E: conversion constants of time-of-flight and energy patterns
call conversion()
write(*,'(a)') '@end'
contains
subroutine rigid_body()
  real, parameter :: deg = 57.29577951308232
  real :: xr(2,15), sr, dr, f10, f11
  integer :: a, k
  character(len=6) :: lb(2)
  character(len=164) :: phase_name
  character(len=20) :: symbol
  lb(1) = 'Fe1'; lb(2) = 'O1'
  phase_name = 'Toy phase'; symbol = 'P m -3 m'
  sr = 2.0**(-11); dr = 2.0**(-10)
  do a = 1, 2
    do k = 1, 15
      xr(a,k) = real(k)/100.
    end do
  end do
  do k = 1, 15
    xr(1,k) = xr(1,k) + dr
  end do
  write(*,'(a)') '@D listing'
  write(*,'(a)') ' '//repeat('-',132)
  write(*,'(a,i2,a,a)') ' => Phase ', 1, ' Name: ', 'Toy phase'
  write(*,'(a)') ' '//repeat('-',132)
  write(*,'(a)') ' => New parameters, shifts, and standard deviations'
  write(*,'(a)') ''
  write(*,'(a)') ' Atom        x1     dx1     sx1       y2     dy2     sy2       '// &
                 'z3     dz3     sz3       b4     db4     sb4     o5     do5     so5'
  write(*,'(a)') '          Thet7     dP7     sT7     Phi8     dP8     sP8'
  write(*,'(1x,a6,2x,5(3f8.5,1x))') lb(1), (xr(1,k), dr, sr, k=1,5)
  write(*,'(1x,8x,2(3f8.3,1x))') (xr(1,k)*deg, dr*deg, sr*deg, k=7,8)
  write(*,'(1x,a6,2x,5(3f8.5,1x))') lb(2), (xr(2,k), 0., 0., k=1,5)
  write(*,'(1x,8x,2(3f8.5,1x))') (xr(2,k), 0., 0., k=7,8)
  write(*,'(a)') ''
  write(*,'(a)') ' Atom        r9       dr9       sr9     the10      dt10      st10     phi11      dP11      sP11'
  write(*,'(a)') '           Xo12      dX12      sX12      Yo13      dY13      sY13      Zo14      dZ14      sZ14'
  write(*,'(a)') '          Chi15      dC15      sC15'
  write(*,'(a)') ''
  ! ikv 1, imagr 1: items 10 and 11 as stored, Chi in degrees
  f10 = 1.0; f11 = 1.0
  write(*,'(1X,A,3F10.6,6F10.3/7X,9F10.6/7X,3F10.3,6F10.6/7X,9F10.6)') lb(1), xr(1,9), dr, sr, &
     xr(1,10)*f10, dr*f10, sr*f10, xr(1,11)*f11, dr*f11, sr*f11, (xr(1,k), dr, sr, k=12,14), &
     xr(1,15)*deg, dr*deg, sr*deg
  write(*,'(1X,A,9F10.6/7X,9F10.6/7X,9F10.6/7X,9F10.6)') lb(2), (xr(2,k), 0., 0., k=9,15)
  write(*,'(a)') '@D summary'
  write(*,'(a)') ''
  write(*,'(a)') repeat('-',78)
  write(*,'(a,i2,1x,a,a)') ' => Phase No. ', 1, phase_name(1:40), symbol
  write(*,'(a)') repeat('-',78)
  write(*,'(a)') ''
  write(*,'(a,i3,a,i6,a/)') ' =>  No. of reflections for pattern#: ', 1, ':', 0, '  '
  write(*,'(a)') ''
  write(*,'(a)') '   ==> ATOM PARAMETERS (Rigid Body description) :'
  write(*,'(a)') ''
  write(*,'(a)') '  Name      x1      sx1     y2    sy2      z3    sz3     b4  sb4    o5   so5   Mult'
  write(*,'(a)') '            Thet7   sT7    Phi8   sP8'
  write(*,'(1x,a6,1x,3(f8.5,a,i4,a),2(f6.3,a,i3,a),i4)') lb(1), (xr(1,k), '(', int(sr*100000.), ') ', k=1,3), &
     (xr(1,k), '(', int(sr*1000.), ') ', k=4,5), 1
  write(*,'(8x,2(f8.3,a,i4,a))') (xr(1,k)*deg, '(', int(real(sr,8)*57295.77951308232d0), ') ', k=7,8)
  write(*,'(1x,a6,1x,3(f8.5,a,i4,a),2(f6.3,a,i3,a),i4)') lb(2), (xr(2,k), '(', 0, ') ', k=1,3), &
     (xr(2,k), '(', 0, ') ', k=4,5), 1
  write(*,'(8x,2(f8.5,a,i4,a))') (xr(2,k), '(', 0, ') ', k=7,8)
  write(*,'(a)') ''
  write(*,'(a)') ' =>  Rigid Body parameters (internal coordinates, Xo,Yo,Zo and CHI_RGB):'
  write(*,'(a)') ''
  write(*,'(a)') ' Name     r9     the10     phi11      Xo12      Yo13      Zo14     Chi15'
  write(*,'(a)') '         sr9      sr10      sp11      sX12      sY13      sZ14      sC15'
  write(*,'(a)') ''
  write(*,'(1X,A,2(1X,F9.5),4(1X,F9.3)/7X,6(1X,F9.5),2(1X,F9.3))') lb(1), xr(1,9), sr, xr(1,10), sr, &
     xr(1,11), sr, (xr(1,k), sr, k=12,14), xr(1,15)*deg, sr*deg
  write(*,'(1X,A,6(1X,F9.5)/7X,8(1X,F9.5))') lb(2), (xr(2,k), k=9,15), (0., k=9,15)
end subroutine
subroutine conversion()
  real :: v(8), d, s
  integer :: k
  d = 0.1; s = 0.0625
  do k = 1, 8
    v(k) = real(k) + 0.5 + d
  end do
  write(*,'(a)') '@E tof listing'
  write(*,'(a)') ''
  write(*,'(a,i3)') ' ==> GLOBAL PARAMETERS FOR PATTERN#', 1
  write(*,'(a)') ''
  write(*,'(a)') ''
  write(*,'(a,3f10.4)') ' => Zero-point: ', v(1), d, s
  write(*,'(a)') ''
  write(*,'(a,3f10.2)') ' => T.O.F.- dtt1       (    TOFo=dtt1*dsp     ):', v(2), d, s
  write(*,'(a,3f10.2)') ' => T.O.F.- dtt2       (TOF=TOFo+dtt2*dsp*dsp ):', v(3), d, s
  write(*,'(a,3f10.2)') ' => T.O.F.- dtt_1OverD (TOF=TOF+dtt_1overD/dsp):', v(4), d, s
  write(*,'(a,3f10.4)') ' => T.O.F.- Zero-Thermal component      :', v(4), d, s
  write(*,'(a,3f10.4)') ' => T.O.F.- dtt1t(    TOFo=dtt1t*dsp   ):', v(5), d, s
  write(*,'(a,3f10.4)') ' => T.O.F.- dtt2t(TOF= TOFo - dtt2t/dsp):', v(6), d, s
  write(*,'(a,3f10.4)') ' => T.O.F.- X-cross-over (in 1/dsp)     :', v(7), d, s
  write(*,'(a,3f10.4)') ' => T.O.F.- Width of cross-over in  dsp :', v(8), d, s
  write(*,'(a)') '@E tof summary'
  write(*,'(a)') ''
  write(*,'(a,i3)') ' ==> GLOBAL PARAMETERS FOR PATTERN#', 1
  write(*,'(a)') ''
  write(*,'(a)') ''
  write(*,'(a,2f10.4)') ' => Zero-point: ', v(1), s
  write(*,'(a)') ''
  write(*,'(a,2f10.2)') ' => T.O.F.- dtt1       (    TOFo=dtt1*dsp     ):', v(2), s
  write(*,'(a,2f10.2)') ' => T.O.F.- dtt2       (TOF=TOFo+dtt2*dsp*dsp ):', v(3), s
  write(*,'(a,2f10.2)') ' => T.O.F.- dtt_1OverD (TOF=TOF+dtt_1overD/dsp):', v(4), s
  write(*,'(a,2f10.4)') ' => T.O.F.- Zero-Thermal component      :', v(4), s
  write(*,'(a,2f10.4)') ' => T.O.F.- dtt1t(    TOFo=dtt1t*dsp   ):', v(5), s
  write(*,'(a,2f10.4)') ' => T.O.F.- dtt2t(TOF= TOFo - dtt2t/dsp):', v(6), s
  write(*,'(a,2f10.4)') ' => T.O.F.- X-cross-over (in 1/dsp)     :', v(7), s
  write(*,'(a,2f10.4)') ' => T.O.F.- Width of cross-over in  dsp :', v(8), s
  write(*,'(a)') '@E energy listing'
  write(*,'(a)') ''
  write(*,'(a,i3)') ' ==> GLOBAL PARAMETERS FOR PATTERN#', 1
  write(*,'(a)') ''
  write(*,'(a)') ''
  write(*,'(a,3f10.4)') ' => Zero-point: ', v(1), d, s
  write(*,'(a)') ''
  write(*,'(a,3f12.5)') ' => Energy-StE1 (       Eo=StE1*s       ):', v(2), d, s
  write(*,'(a,3f12.5)') ' => Energy-StE2 (E(Kev)=Eo(Kev)+StE2*s^2):', v(3), d, s
  write(*,'(a)') '@E energy summary'
  write(*,'(a)') ''
  write(*,'(a,i3)') ' ==> GLOBAL PARAMETERS FOR PATTERN#', 1
  write(*,'(a)') ''
  write(*,'(a)') ''
  write(*,'(a,2f10.4)') ' => Zero-point: ', v(1), s
  write(*,'(a)') ''
  write(*,'(a,2f12.5)') ' => Energy-StE1 (       Eo=StE1*s       ):', v(2), s
  write(*,'(a,2f12.5)') ' => Energy-StE2 (E(Kev)=Eo(Kev)+StE2*s^2):', v(3), s
end subroutine
end program gen_cycle_report
