! The Fourier file of a powder pattern, written by gfortran with the record
! layouts of each Fou value, for the data that
! tests/refinement/final/test_qm_final_fourier.cpp sets in the data model:
! one phase with a structure model (ocf 2), three reflections of the first
! wavelength and one K-alpha2 component (code 2, no row), and the same
! reflections for a profile-matching phase.  The moduli are computed in
! single precision from their definitions: A = asfa/ocf, B = bsfa/ocf (0
! below 1e-5), Fm = sqrt(A^2 + B^2), Fo = Fm/q, sigma(Fo) = sigma2 Fm, 1
! when both Fo and sigma(Fo) are below 0.01; profile matching
! Fm = Fo = sqrt(ff/q)/ocf with sigma 0; Fou 6 A6 = Fo cos(phi),
! B6 = Fo sin(phi), 0 below 1e-4.  Each block starts with "@<name>".
!   gfortran -ffree-line-length-none -o /tmp/gen_fou tools/gen_fourier_rows_gfortran.f90 && /tmp/gen_fou > tests/fixtures/final_files/fourier_rows.txt
program gen_fourier_rows
implicit none
integer, parameter :: nr = 4
integer :: code(nr) = (/1, 2, 1, 1/), h(nr) = (/1, 1, 1, 3/), k(nr) = (/0, 0, 0, -2/), l(nr) = (/2, 2, 4, 1/)
real :: d(nr) = (/3.4797, 3.4797, 2.5508, 1.2345/)
real :: asfa(nr) = (/25.0, 25.0, -40.0, 0.006/), bsfa(nr) = (/-6.5, -6.5, 0.000008, 0.008/)
real :: phasen(nr) = (/-0.2546, -0.2546, 3.1415927, 0.9273/)
real :: ff(nr) = (/1234.5, 1234.5, 5678.25, 0.00002/)
real :: fcalc(nr) = (/35.1, 35.1, 20.0, 0.005/), fobs(nr) = (/36.2, 36.2, 21.5, 0.004/)
real :: sigf(nr) = (/0.45, 0.45, 0.3, 0.002/), q(nr) = (/0.96, 0.96, 1.05, 1.0/)
real :: sigma2(nr) = (/0.0125, 0.0125, 0.01, 0.01/)
real, parameter :: ocf = 2.0
integer :: fous(13) = (/1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7/)
character(len=8) :: names(13) = (/'fou1    ', 'foum1   ', 'fou2    ', 'foum2   ', 'fou3    ', 'foum3   ', &
                                  'fou4    ', 'foum4   ', 'fou5    ', 'foum5   ', 'fou6    ', 'foum6   ', 'fou7    '/)
integer :: r, j, fou, pm
real :: a, b, fm, fo, so, a6, b6, deg
do pm = 0, 1
  do j = 1, 13
    fou = fous(j)
    if (pm == 0) then
      write(*, '(a)') '@' // trim(names(j))
    else
      write(*, '(a)') '@pm_' // trim(names(j))
    end if
    if (fou /= 0 .and. abs(fou) /= 7) write(*, '(a,i3,1x,a30)') ' Phase No.: ', 1, 'Test phase with a name longer than thirty chars'
    do r = 1, nr
      if (code(r) /= 1) cycle
      if (pm == 1) then
        a = 0.0
        b = 0.0
        fm = sqrt(abs(ff(r) / q(r))) / ocf
        fo = fm
        so = 0.0
      else
        a = asfa(r) / ocf
        b = bsfa(r) / ocf
        if (abs(a) < 1.0e-5) a = 0.0
        if (abs(b) < 1.0e-5) b = 0.0
        fm = sqrt(a * a + b * b)
        fo = fm / q(r)
        so = sigma2(r) * fm
      end if
      if (so < 0.01 .and. fo < 0.01) so = 1.0
      deg = 57.29578 * phasen(r)
      select case (fou)
      case (1)
        write(*, '(3i5,4f10.4)') h(r), k(r), l(r), fcalc(r), phasen(r), fobs(r), sigf(r)
      case (-1)
        write(*, '(3i5,4f10.4)') h(r), k(r), l(r), fm, phasen(r), fo, so
      case (2, 7)
        write(*, '(3i4,2f8.2)') h(r), k(r), l(r), fobs(r), sigf(r)
      case (-2)
        write(*, '(3i4,2f8.2)') h(r), k(r), l(r), fo, so
      case (3, -3)
        write(*, '(3i4,3f12.4,f8.5)') h(r), k(r), l(r), a, b, fo, 0.5 / d(r)
      case (4, -4, -6)
        write(*, '(3i4,3f12.4)') h(r), k(r), l(r), fo, fm, deg
      case (6)
        if (pm == 0) cycle
        a6 = fo * cos(phasen(r))
        b6 = fo * sin(phasen(r))
        if (abs(a6) < 1.0e-4) a6 = 0.0
        if (abs(b6) < 1.0e-4) b6 = 0.0
        write(*, '(3i4,3f12.4)') h(r), k(r), l(r), a6, b6, so
        write(*, '(a,3i4,3f14.6)') 'mem:', h(r), k(r), l(r), a6, b6, so
      end select
    end do
  end do
end do
end program gen_fourier_rows
