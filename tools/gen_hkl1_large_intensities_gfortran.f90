! The rows of the reflection-list file of Hkl 1 whose intensities are too
! wide for their nine columns, written by gfortran, for the data that
! tests/refinement/final/test_qm_final_files.cpp sets (the three
! reflections of tools/gen_reflection_lists_gfortran.f90 with the
! intensities below).  A field of nine columns is F9.d where that begins
! with a blank; otherwise a blank and the first of F8.d, F8.(d-1) ... F8.0
! that holds the value.  Each row is then read back by the fixed columns
! of its layout, and the values read follow it in a line "= Iobs Icalc
! [Iobs-Icalc]" (ES15.7), so that the test can compare both.
!   gfortran -ffree-line-length-none -o /tmp/gen_large tools/gen_hkl1_large_intensities_gfortran.f90 && /tmp/gen_large > tests/fixtures/final_files/hkl1_large_intensities.txt
program gen_hkl1_large_intensities
implicit none
integer, parameter :: nr = 3
integer :: code(nr) = (/1, 2, 1/), h(nr) = (/1, 1, 1/), k(nr) = (/0, 0, 0/), l(nr) = (/2, 2, 4/)
integer :: mult(nr) = (/6, 6, 6/), ivk(nr) = (/1, 1, 2/)
real :: d(nr) = (/3.4797, 3.4797, 2.5508/), pos(nr) = (/25.578, 25.643, 35.152/)
real :: fwhm(nr) = (/0.0812, 0.0815, 0.0874/)
real :: iobs(nr) = (/466631.91, 1234567.8, 99999.99/), icalc(nr) = (/466720.25, -12345.67, 100000.0/)
real :: hh(3,nr)
character(len=200) :: row, line
character(len=16) :: names(2) = (/'@vectors_2theta ', '@vectors_tof    '/), widths(2) = (/'f10.6', 'f10.3'/)
integer :: r, n1, n2(4), lay
real :: x(3), y(3), v(3)
hh(:,1) = (/1.5, 0.0, 2.0/); hh(:,2) = (/1.5, 0.0, 2.0/); hh(:,3) = (/1.0, 0.5, 4.0/)
! The two layouts of a phase with propagation vectors: 2theta (FWHM in
! f10.6) and time of flight (f10.3).
do lay = 1, 2
  print '(a)', trim(names(lay))
  do r = 1, nr
    write(row, '(a,a,a)') '(i3,3f8.4,i8,f9.5,f10.3,', trim(widths(lay)), ',2a)'
    write(line, row) ivk(r), hh(:,r), mult(r), d(r), pos(r), fwhm(r), apart(iobs(r), 2), apart(icalc(r), 2)
    print '(a)', trim(line)
    write(row, '(a,a,a)') '(i3,3f8.4,i8,f9.5,f10.3,', trim(widths(lay)), ',2f9.2)'
    read(line, row) n1, y, n2(1), x(1), x(2), x(3), v(1), v(2)
    print '(a,2es15.7)', '=', v(1), v(2)
  end do
end do
print '(a)', '@tof'
do r = 1, nr
  write(row, '(i3,3i4,i6,f10.6,2f10.3,3a)') code(r), h(r), k(r), l(r), mult(r), d(r), pos(r), fwhm(r), &
       apart(iobs(r), 1), apart(icalc(r), 1), apart(iobs(r) - icalc(r), 1)
  print '(a)', trim(row)
  read(row, '(i3,3i4,i6,f10.6,2f10.3,3f9.1)') n1, n2, x(1), x(2), x(3), v
  print '(a,3es15.7)', '=', v
end do
contains
  function apart(value, dec) result(t)
    real, intent(in) :: value
    integer, intent(in) :: dec
    character(len=9) :: t
    character(len=8) :: e
    character(len=20) :: f
    integer :: dd
    write(f, '(a,i0,a)') '(f9.', dec, ')'
    write(t, f) value
    if (t(1:1) == ' ') return
    do dd = dec, 0, -1
      write(f, '(a,i0,a)') '(f8.', dd, ')'
      write(e, f) value
      if (index(e, '*') == 0) exit
    end do
    t = ' ' // e
  end function apart
end program gen_hkl1_large_intensities
