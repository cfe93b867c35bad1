! The listing records of the symmetry-mode report of one phase of kind
! Jbt -6 with a reference cell (a = b = c = 5, right angles), written by
! gfortran with the record layouts of the report, for the test of that
! report (tests/refinement/setup/test_qm_running_output_modes.cpp).
! Build and run once:
!   gfortran -o /tmp/gen_mode_report tools/gen_mode_report_gfortran.f90
!   /tmp/gen_mode_report > tests/fixtures/mode_report/mode_report_listing.txt
program gen_mode_report
  implicit none
  character(len=6)  :: atm(2), matm(2), oatm
  character(len=12) :: irr(2), mirr(2), oirr
  character(len=14) :: names(5)
  integer :: nm(2), mnm(2), i
  real :: vec(3,2), coeff(2), mvec(3,2), mcoeff(2), occf, val(5), code(5), s, a
  a = 5.0
  nm = (/1, 2/); atm = (/'Fe1   ', 'Fe2   '/); irr = (/'GM4-        ', 'GM5-        '/)
  vec(:,1) = (/0.0, 0.0, 0.1/); vec(:,2) = (/0.05, 0.0, 0.0/); coeff = (/1.0, 0.5/)
  mnm = (/1, 2/); matm = (/'Fe1   ', 'Fe1   '/); mirr = (/'mGM1        ', 'mGM2        '/)
  mvec(:,1) = (/1.0, 0.0, 0.0/); mvec(:,2) = (/0.0, 0.0, 0.0/); mcoeff = (/1.0, 1.0/)
  oatm = 'O1    '; oirr = 'GM1+        '; occf = 1.0
  names = (/'A1_GM4-       ', 'A2_GM5-       ', 'M1            ', 'M2            ', 'O1_GM1+       '/)
  val = (/0.12, -0.05, 1.5, 0.0, -0.1/); code = (/11.0, 0.0, 21.0, 0.0, 31.0/)
  ! The coefficients in the reference cell: 1/sqrt(M.G.M) when above 1e-5.
  do i = 1, 2
    s = (mvec(1,i)*a)**2 + (mvec(2,i)*a)**2 + (mvec(3,i)*a)**2
    if (s > 1.0e-5) mcoeff(i) = 1.0/sqrt(s)
  end do
  write(*,'(/,a)') ' ==>  Polarisation Vectors of Symmetry Modes for each atom '
  write(*,'(a,i4)') '      Number of vector modes: ', 2
  write(*,'(/,a)') ' NumMode    Atom_Label    Mode_label              Vx        Vy        Vz       Coeff'
  do i = 1, 2
    write(*,'(i8,2(8x,a),2x,3f10.6,f12.6)') nm(i), atm(i), irr(i), vec(:,i), coeff(i)
  end do
  write(*,'(/,a)') '  W A R N I N G! The following polarisation vector contribution not applied '
  write(*,'(i8,2(8x,a),2x,3f10.6)') nm(2), atm(2), irr(2), vec(:,2)
  write(*,'(a)') '  The atom label '//atm(2)//' is not in the asymmetric unit! '
  write(*,'(/,a)') ' ==>   Amplitudes of Symmetry Modes  '
  write(*,'(a,i4)') '       Number of independent modes: ', 2
  write(*,'(/,a)') '   Amplitude_Name         Amplitude_value      Refinement_code     '
  do i = 1, 2
    write(*,'(6x,a,3x,f14.6,10x,f10.4)') names(i), val(i), code(i)
  end do
  write(*,'(/,a)') ' ==>  Basis Vectors of Magnetic Symmetry Modes for each atom '
  write(*,'(a)') '      Coefficients have been re-calculated in order to obtain Amplitudes of magnetic modes in Bohr magnetons '
  write(*,'(a,i4)') '      Number of magnetic vector modes: ', 2
  write(*,'(/,a)') ' NumMode    Atom_Label    Mode_label              Mx        My        Mz       Coeff     &
                   &Effective (unitary) basis vectors'
  do i = 1, 2
    write(*,'(i8,2(8x,a),2x,3f10.6,f12.6,3f12.6)') mnm(i), matm(i), mirr(i), mvec(:,i), mcoeff(i), &
         mcoeff(i)*mvec(1,i)*a, mcoeff(i)*mvec(2,i)*a, mcoeff(i)*mvec(3,i)*a
  end do
  write(*,'(/,a)') ' ==>   Amplitudes of Magnetic Symmetry Modes  '
  write(*,'(a,i4)') '       Number of independent modes: ', 2
  write(*,'(/,a)') '   Amplitude_Name         Amplitude_value      Refinement_code     '
  do i = 3, 4
    write(*,'(6x,a,3x,f14.6,10x,f10.4)') names(i), val(i), code(i)
  end do
  write(*,'(/,a)') ' ==>  Basis Vectors of Occupational Symmetry Modes for each atom '
  write(*,'(a,i4)') '      Number of occuparion scalar modes: ', 1
  write(*,'(/,a)') ' NumMode    Atom_Label    Mode_label              Occ_funct'
  write(*,'(i8,2(8x,a),2x,f12.6)') 1, oatm, oirr, occf
  write(*,'(/,a)') ' ==>   Amplitudes of Occupational Modes  '
  write(*,'(a,i4)') '       Number of independent modes: ', 1
  write(*,'(/,a)') '   Amplitude_Name         Amplitude_value      Refinement_code     '
  write(*,'(6x,a,3x,f14.6,10x,f10.4)') names(5), val(5), code(5)
end program gen_mode_report
