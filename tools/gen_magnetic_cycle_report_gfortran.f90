! The magnetic sections of the cycle report written by gfortran with the
! record layouts of the report, for the six magnetic phases that
! tests/refinement/cycles/test_qm_output_cycles_magnetic.cpp sets in the data
! model (cell 5 x 6 x 7 Angstrom, right angles, every flag of a final,
! printed call): moments along the cell axes with restraints and the
! magnetisation of a two-operator magnetic group (crystal), spherical
! moments with a correlated pair of angles (spherical), a conical structure
! (conical), a helix in real space (complex), basis-function coefficients
! (basis) and three magnetic domains (domains).  The values after the shifts,
! the moduli and the standard deviations are computed here from the same
! inputs.  Each block starts with "@<name> listing" or "@<name> summary".
!   gfortran -o /tmp/gen_mag tools/gen_magnetic_cycle_report_gfortran.f90 && /tmp/gen_mag > tests/fixtures/cycle_report/magnetic_sections.txt
program gen_magnetic_cycle_report
implicit none
real, parameter :: dg = 0.017453292
real :: rx, rz, ph, m, sm, v, sig(3), p(3), d(3,3), c(3,3), x(3), am, phi, th
real :: pop(3), spy(3), spz(3)
integer :: i, j, k
character(len=*), parameter :: hc1 = ' => Magnetic moment parameters, shifts, and standard deviations'
character(len=*), parameter :: hc2 = ' Atom        Mx     dMx    sMx     My     dMy    sMy     Mz     dMz    sMz      M         sM   MPhas dMPhas sMPhas'
character(len=*), parameter :: hs1 = ' ==> MAGNETIC MOMENT PARAMETERS:'
character(len=*), parameter :: hs2 = '  Name     Mx   sMx    My    sMy    Mz    sMz       M    sM     MPhas   sMPhas'
character(len=*), parameter :: fsum = "(1x,a,1x,3(f7.3,'(',i3,')',1x),2x,2(f7.4,'(',i4,')',3x))"
character(len=*), parameter :: flis = '(1x,a,2x,3(3f7.3,1x),2(f8.4,1x),3f7.4)'
character(len=*), parameter :: mhead = '                                            Ma  (sMa)        Mb  (sMb)        Mc  (sMc)'

! ---------------- crystal
rx = 0.5 + 0.1
rz = 2.0 - 0.05
ph = 1.25 + 0.1
ph = ph - aint(ph)
m = sqrt(rx*rx + rz*rz)
v = real(dble(rx)*rx*0.000244140625d0 + dble(rz)*rz*0.0009765625d0 + 2d0*dble(rx)*rz*0.0002d0)
sm = sqrt(v) / m
write(*,'(a)') '@crystal listing'
write(*,'(2(//a))') hc1, hc2
write(*,flis) 'Fe1   ', rx, 0.1, 0.015625, 0.0, 0.0, 0.0, rz, -0.05, 0.03125, m, sm, ph, 0.1, 0.0078125
call restraints()
write(*,'(/a)') mhead
write(*,"(a,3(f8.3,'(',f6.3,')',1x))") ' => Magnetization Vector  per unit cell:', 0.0, 0.0, 0.0, 0.0, 2*rz, 2*0.03125
write(*,'(a,f8.3,a,f6.3,a)') ' => Module of Magnetization per unit cell:', 2*rz, '(', 2*0.03125, ')'
write(*,'(a)') '@crystal summary'
write(*,'(/a//a/)') hs1, hs2
! standard deviations 2^-6, 2^-5 and 2^-7, exact in binary, truncated
write(*,fsum) 'Fe1   ', rx, int(0.015625*1000.0), 0.0, 0, rz, int(0.03125*1000.0), m, int(sm*10000.0), ph, &
  int(0.0078125*10000.0)
call restraints()
write(*,'(/a)') mhead
write(*,"(a,3(f8.3,'(',f6.3,')',1x))") ' => Magnetization Vector per unit cell:', 0.0, 0.0, 0.0, 0.0, 2*rz, 2*0.03125
write(*,'(a,f8.3,a,f6.3,a)') ' => Module of Magnetization per unit cell:', 2*rz, '(', 2*0.03125, ')'

! ---------------- spherical
am = 2.0 + 0.1
phi = 30.0 + 5.0
th = 60.0 - 3.0
write(*,'(a)') '@spherical listing'
write(*,'(//a//a)') hc1, ' Atom         Mom     dMo     sMo      Ph      dPh     sPh     Tet      dTe     sTe   MPhas dMPhas sMPhas '
write(*,'(1x,a,2x,3(3f8.3,1x),3f7.4)') 'Fe1   ', am, 0.1, 0.1, phi, 5.0, 1.0, th, -3.0, 2.0, 0.2, 0.0, 0.0
write(*,'(a)') '@spherical summary'
write(*,'(/a//a/a/)') hs1, '  Name      Mom     sMo     Phi     sPhi     Tet     sTet     MPhas   sMPhas', &
     '          Mx      sMx      My      sMy      Mz      sMz'
write(*,"(1x,a,1x,3(f8.3,'(',f6.3,')',1x),2x,f7.4,'(',i4,')')") 'Fe1   ', am, 0.1, phi, 1.0, th, 2.0, 0.2, 0
x = am * (/ sin(th*dg)*cos(phi*dg), sin(th*dg)*sin(phi*dg), cos(th*dg) /)
d(:,1) = x / am
d(:,2) = (/ -am*sin(th*dg)*sin(phi*dg), am*sin(th*dg)*cos(phi*dg), 0.0 /) * dg
d(:,3) = (/ am*cos(th*dg)*cos(phi*dg), am*cos(th*dg)*sin(phi*dg), -am*sin(th*dg) /) * dg
c = 0.0
c(1,1) = 0.01
c(2,2) = 1.0
c(3,3) = 4.0
c(2,3) = 0.5
c(3,2) = 0.5
do i = 1, 3
  v = 0.0
  do j = 1, 3
    do k = 1, 3
      v = v + d(i,j)*c(j,k)*d(i,k)
    end do
  end do
  sig(i) = sqrt(abs(v))
end do
write(*,"(1x,a,1x,3(f8.3,'(',f6.3,')',1x))") '    ', x(1), sig(1), x(2), sig(2), x(3), sig(3)

! ---------------- conical
write(*,'(a)') '@conical listing'
write(*,'(/3(a/))') ' =>   Magnetic Parameters of the Conical Structure:', &
  ' Atom       Moment      dmom     Sigmom   ConeAng  dConeAng  SigConeAng  MagPh    dMagPh   SigMagPh', &
  '             PhiAx    dPhiAx   SigPhiAx   ThetaAx  dThetaAx  SigThetaAx   (First atom only)'
write(*,'(1x,a,2x,9f10.6/9x,6f10.6)') 'Fe1   ', 2.6, 0.1, 0.1, 42.0, 2.0, 0.5, 0.3, 0.0, 0.0, 20.0, 0.0, 0.0, 60.0, 0.0, 0.0
write(*,'(1x,a,2x,9f10.6)') 'Fe2   ', 2.5, 0.0, 0.0, 40.0, 0.0, 0.0, 0.8, 0.0, 0.0
write(*,'(a)') '@conical summary'
write(*,'(/a//2(a/))') ' ==>  Magnetic Parameters of the Conical Structure:', &
  ' Atom        Moment   ConeAng     MagPh     PhiAx   ThetaAx', '              Sigma     Sigma     Sigma     Sigma     Sigma'
write(*,'(1x,a,2x,5(1x,f9.4)/9x,5(1x,f9.4))') 'Fe1   ', 2.6, 42.0, 0.3, 20.0, 60.0, 0.1, 0.5, 0.0, 0.0, 0.0
write(*,'(1x,a,2x,3(1x,f9.4)/9x,3(1x,f9.4))') 'Fe2   ', 2.5, 40.0, 0.8, 0.0, 0.0, 0.0

! ---------------- complex
write(*,'(a)') '@complex listing'
write(*,'(//a/a/a)') hc1, '  Atom     Mr       dMr       sMr        Mi       dMi       sMi       Chi      dChi      sChi', &
  '          Phi      dPhi      sPhi      Theta     dThet    sTheta      Phas    dPhas     sPhas'
write(*,'(1x,a,9f10.6/9x,9f10.6/9x,9f10.6/9x,9f10.6)') 'Fe1   ', 0.0001, 0.00005, 0.001, 1.5, 0.0, 0.0, &
  mod(355.0 + 10.0, 360.0), 10.0, 2.0, 20.0, 0.0, 0.0, 30.0, 0.0, 0.0, 0.1, 0.0, 0.0
write(*,'(a)') '@complex summary'
write(*,'(//a/a/a)') ' => Magnetic moment parameters and standard deviations', &
  '   Atom       Mr        Mi       Chi       Phi     Theta      Phas', &
  '             sMr       sMi      sChi      sPhi    sTheta     sPhas'
write(*,'(1x,a,6(1x,f9.4)/9x,6(1x,f9.4))') 'Fe1   ', 0.0001, 1.5, 5.0, 20.0, 30.0, 0.1, 0.001, 0.0, 2.0, 0.0, 0.0, 0.0

! ---------------- basis
write(*,'(a)') '@basis listing'
write(*,'(/5(a/))') ' =>   Coefficients of basis vectors, shifts, and standard deviations:', &
  ' Atom        C1       dC1       sC1       C2       dC2       sC2        C3       dC3       sC3', &
  '             C4       dC4       sC4       C5       dC5       sC5        C6       dC6       sC6', &
  '             C7       dC7       sC7       C8       dC8       sC8        C9       dC9       sC9', &
  '          MPhas     dMPhas   sMPhas'
write(*,'(3x,a,9f10.6/9x,9f10.6/9x,9f10.6/9x,9f10.6)') 'Fe1   ', 0.32, 0.02, 0.05, 0.51234, 0.0, 0.000125, -0.2, 0.0, 0.0, &
  (0.0, i = 1, 18), 0.0, 0.0, 0.0
write(*,'(a)') '@basis summary'
write(*,'(//a/)') ' ==>  COEFFICIENTS OF BASIS VECTORS: '
write(*,'(a)') '  =>  Real(0)-Imaginary(1) indicators of basis functions coefficients'
write(*,'(6x,9(a,i1,a,i1,a))') '  C', 1, ':', 0, '  ', '  C', 2, ':', 1, '  ', '  C', 3, ':', 0, '  '
write(*,'(a)') ' '
write(*,'(3x,a,3(1x,a,i1,a,f9.4,a,i4,a)/9x,3(1x,a,i1,a,f9.4,a,i4,a)/9x,3(1x,a,i1,a,f9.4,a,i4,a)/10x,a,f9.4,a,i4,a)') &
  'Fe1   ', 'C', 1, '=', 0.32, '(', nint(0.05*10000.0), ')', 'C', 2, '=', 0.51234, '(', nint(0.000125*10000.0), ')', &
  'C', 3, '=', -0.2, '(', 0, ')', ('C', i, '=', 0.0, '(', 0, ')', i = 4, 9), 'Phase/2pi=', 0.0, '(', 0, ')'

! ---------------- domains
pop = (/ 0.5 + 0.05, 0.3 - 0.02, 0.0 /)
pop(3) = 1.0 - pop(1) - pop(2)
spy = (/ 0.05, -0.02, 0.0 /)
spz = (/ 0.01, 0.02, 0.0 /)
write(*,'(a)') '@domains listing'
write(*,'(//a/)') ' ==>  MAGNETIC DOMAIN POPULATIONS (value, shift, sigma): '
do j = 1, 3
  write(*,'(a,i2,a,3f12.5)') '      Domain #', j, ' Pop:', pop(j), spy(j), spz(j)
end do
write(*,'(a)') ' '
write(*,'(2(//a))') hc1, hc2
write(*,flis) 'Fe1   ', 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0
write(*,'(a)') '@domains summary'
write(*,'(//a/)') ' ==>  MAGNETIC DOMAIN POPULATIONS (value, sigma): '
do j = 1, 3
  write(*,'(a,i2,a,2f12.5)') '      Domain #', j, ' Pop:', pop(j), spz(j)
end do
write(*,'(a)') ' '
write(*,'(/a//a/)') hs1, hs2
write(*,fsum) 'Fe1   ', 1.0, 0, 0.0, 0, 0.0, 0, 1.0, 0, 0.0, 0
write(*,'(a)') '@end'

contains

subroutine restraints()
  write(*,'(/a/a,i2,a,e12.3,4x,a,f12.5/a,e12.3/a,e12.3)') ' => Restraints(mag):', &
    '         Sum{W(Mobs-Mcal)**2}/', 2, ' =', 0.5, ' SM/S2 =', 0.25, &
    '    SM=Chi2*Sum{W(Mobs-Mcal)**2} =', 2.5, '    S2=     Sum{w(yobs-ycal)**2} =', 10.0
  write(*,'(a,i2,a,f10.4)') '   Rms=Sqrt{Sum[Mobs-Mcal]**2/', 2, '}=', 0.1234
end subroutine restraints

end program gen_magnetic_cycle_report
