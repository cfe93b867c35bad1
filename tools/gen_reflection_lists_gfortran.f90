! The reflection-list files of the final calculation, written by gfortran
! with the record layouts of each Hkl layout, for the data that
! tests/refinement/final/test_qm_final_files.cpp sets in the data model:
! one phase (R -3 c, a = 4.7587, c = 12.9929), three reflections, the
! second the K-alpha2 component (code 2) of the first; scale 0.0025.
! Derived columns are computed in single precision as the program does:
! s = 0.5/d, Q = 6.2831855/d, |F| = sqrt(|F^2|), sigma(F^2) = sigma(Iobs) /
! (intensity factor * scale * correction).  Each block starts with a line
! "@<name>"; the blocks of the profile-matching file give the extracted
! value and sigma raised to 0.001 and 0.002.  The superspace blocks give
! the same reflections as entries of the satellite list of a phase of one,
! two or three modulation vectors (the harmonic indices, the character im
! and the set iq of each entry).
!   gfortran -ffree-line-length-none -o /tmp/gen_hkl tools/gen_reflection_lists_gfortran.f90 && /tmp/gen_hkl > tests/fixtures/final_files/reflection_lists.txt
program gen_reflection_lists
implicit none
integer, parameter :: nr = 3
integer :: code(nr) = (/1, 2, 1/), h(nr) = (/1, 1, 1/), k(nr) = (/0, 0, 0/), l(nr) = (/2, 2, 4/)
integer :: mult(nr) = (/6, 6, 6/), icod(nr) = (/0, 0, 1/), ivk(nr) = (/1, 1, 2/)
real :: d(nr) = (/3.4797, 3.4797, 2.5508/), pos(nr) = (/25.578, 25.643, 35.152/)
real :: fwhm(nr) = (/0.0812, 0.0815, 0.0874/), ff(nr) = (/1234.5, 1234.5, 5678.25/)
real :: corr(nr) = (/1.25, 1.25, 1.1/), r3(nr) = (/0.75, 0.375, 0.5/)
real :: asfa(nr) = (/12.5, 12.5, -20.0/), bsfa(nr) = (/-3.25, -3.25, 0.0/)
real :: iobs(nr) = (/5234.7, 2617.3, 9876.5/), icalc(nr) = (/5100.2, 2550.1, 9950.27/)
real :: sig(nr) = (/72.35, 51.2, 99.5/), pmv(nr) = (/0.0, 3000.5, 9876.5/), pms(nr) = (/0.0, 45.25, 99.5/)
real :: hh(3,nr)
real :: cell(6) = (/4.7587, 4.7587, 12.9929, 90.0, 90.0, 120.0/)
real :: pvk(3,3)
integer :: hs(6,nr), im(nr), iq(nr)
real, parameter :: scale = 0.0025, twopi = 6.2831855
character(len=164) :: name = 'Al2O3 corundum phase name longer than twenty'
character(len=20) :: symb = 'R -3 c'
integer :: r, j, uni, nvk, job, hkl
real :: s, q, fm, sf2
hh(:,1) = (/1.5, 0.0, 2.0/); hh(:,2) = (/1.5, 0.0, 2.0/); hh(:,3) = (/1.0, 0.5, 4.0/)
pvk(:,1) = (/0.5, 0.0, 0.0/); pvk(:,2) = (/0.0, 0.5, 0.25/); pvk(:,3) = (/0.0, 0.0, 0.3/)

call block('@hkl1_refined_2theta', 1, 0, 0, 0)
call block('@hkl1_refined_tof', 1, 0, 1, 0)
call block('@hkl1_refined_electron', 1, 4, 0, 0)
call block('@hkl1_refined_vectors', 1, 0, 0, 2)
call block('@hkl1_refined_vectors_tof', 1, 0, 1, 2)
call block('@hkl1_simulated', 1, 2, 0, 0)
call block('@hkl2', 2, 0, 0, 0)
call block('@hklm2', -2, 0, 0, 0)
call block('@hkl3', 3, 0, 0, 0)
call block('@hklm3', -3, 0, 0, 0)
call block('@hkl4', 4, 0, 0, 0)
call block('@hkl4_vectors', 4, 0, 0, 2)
call block('@hkl5', 5, 0, 0, 0)
call block('@hkl5_vectors', 5, 0, 0, 2)

! The reflection file of a profile-matching phase.
write(*,'(a)') '@matching'
call matching(0)
write(*,'(a)') '@matching_vectors'
call matching(2)

! A superspace phase of 1, 2 and 3 modulation vectors.
do j = 1, 3
  call superspace(j)
end do

contains

subroutine block(tag, hkl_, job_, uni_, nvk_)
  character(len=*), intent(in) :: tag
  integer, intent(in) :: hkl_, job_, uni_, nvk_
  logical :: refined
  hkl = hkl_; job = job_; uni = uni_; nvk = nvk_
  refined = abs(job) < 2 .or. job == 4
  write(*,'(a)') tag
  if (hkl /= -2) then
    write(*,'(2(a,i3),1x,a15,1x,i6,a,i8,f8.2,a)') ' Pattern#', 1, ' Phase No.:', 1, name(1:15), nr, &
      ' reflections, N&T: ', 1234, 295.5, '    (The # of eff. reflections may be lower)'
    write(*,'(a,6f12.5)') '!  SPGR: '//trim(symb)//';  CELL: ', cell
  end if
  select case (hkl)
  case (1)
    if (refined) then
      write(*,'(a)') ' Code h   k   l  Mult     D(A)      2T         HW          Iobs       Icalc     io-ic'
    else
      write(*,'(a)') '   h   k   l Mult    Intensity    S.Factor      2T         D(A)    Q(A-1 )'
    end if
  case (2)
    write(*,'(a)') '   h   k   l    Mult  sinT/lamb    2T       Fwhm         F2      sf2'
  case (-2)
    write(*,'(a)') '>  h   k   l          Fwhm         F2 '
  case (3, -3)
    write(*,'(a)') '   h   k   l    Mult    Freal       Fimag        2T            Intensity  Code'
  case (4)
    if (nvk /= 0) then
      write(*,'(a)') '(4i4,2f14.4,i4,3f8.0)'
      write(*,'(f8.4,a)') 1.5406, '   0   0'
      write(*,'(i4)') nvk
      do j = 1, nvk
        write(*,'(i3,3f10.5)') j, pvk(:,j)
      end do
    else
      write(*,'(a)') '(3i4,2f14.4,i4,3f8.4)'
      write(*,'(f8.4,a)') 1.5406, '   0   0'
    end if
  case (5)
    if (nvk /= 0) then
      write(*,'(a,i3)') ' Number of propagation vectors:', nvk
      do j = 1, nvk
        write(*,'(i3,2x,3f10.5)') j, pvk(:,j)
      end do
      write(*,'(a)') '   h   k   l ivk Mult     S.Factor        2T             D(A)        Q(A-1)         F^2'
    else
      write(*,'(a,f15.4)') '   h   k   l  Mult     S.Factor        2T             D(A)        Q(A-1)         F^2    ATZ:', 611.768
    end if
  end select
  do r = 1, nr
    s = 0.5/d(r); q = twopi/d(r); fm = sqrt(abs(ff(r))); sf2 = sig(r)/(r3(r)*scale*corr(r))
    select case (hkl)
    case (1)
      if (refined) then
        if (nvk == 0) then
          if (uni == 1) then
            write(*,'(i3,3i4,i6,f10.6,2f10.3,3f9.1)') code(r), h(r), k(r), l(r), mult(r), d(r), pos(r), fwhm(r), &
              iobs(r), icalc(r), iobs(r) - icalc(r)
          else
            write(*,'(i3,3i4,i6,f10.6,f10.3,f10.6,3f12.1)') code(r), h(r), k(r), l(r), mult(r), d(r), pos(r), fwhm(r), &
              iobs(r), icalc(r), iobs(r) - icalc(r)
          end if
        else
          if (uni == 1) then
            write(*,'(i3,3f8.4,i8,f9.5,2f10.3,2f9.2)') ivk(r), hh(:,r), mult(r), d(r), pos(r), fwhm(r), iobs(r), icalc(r)
          else
            write(*,'(i3,3f8.4,i8,f9.5,f10.3,f10.6,2f9.2)') ivk(r), hh(:,r), mult(r), d(r), pos(r), fwhm(r), iobs(r), icalc(r)
          end if
        end if
      else if (code(r) == 1) then
        write(*,'(3i4,i5,f13.2,f12.4,f12.4,2f10.6)') h(r), k(r), l(r), mult(r), icalc(r), fm, pos(r), d(r), q
      end if
    case (2)
      write(*,'(3i4,i8,f10.5,f10.4,f10.5,f12.3,f12.3)') h(r), k(r), l(r), mult(r), s, pos(r), fwhm(r), ff(r), sf2
    case (-2)
      write(*,'(3i4,f15.6,f15.4)') h(r), k(r), l(r), fwhm(r), ff(r)
    case (3, -3)
      if (code(r) == 1) write(*,'(3i4,i8,3f12.4,f16.4,i5)') h(r), k(r), l(r), mult(r), asfa(r), bsfa(r), pos(r), icalc(r), icod(r)
    case (4)
      if (code(r) == 1) then
        if (nvk == 0) then
          write(*,'(3i4,2f14.4,a)') h(r), k(r), l(r), ff(r), sf2, '   1'
        else
          write(*,'(4i4,2f14.4,a)') h(r), k(r), l(r), ivk(r), ff(r), sf2, '   1'
        end if
      end if
    case (5)
      if (code(r) == 1) then
        if (nvk == 0) then
          write(*,'(3i4,i5,f14.5,f14.4,2f14.6,f14.5)') h(r), k(r), l(r), mult(r), fm, pos(r), d(r), q, ff(r)
        else
          write(*,'(4i4,i5,f14.5,f14.4,2f14.5,f14.5)') h(r), k(r), l(r), ivk(r), mult(r), fm, pos(r), d(r), q, ff(r)
        end if
      end if
    end select
  end do
  if (hkl == 1) write(*,'(a)') '        '
end subroutine block

subroutine matching(nvk_)
  integer, intent(in) :: nvk_
  write(*,'(2(a,i3),1x,a20,a,f9.6,a,6f10.4)') ' Pattern#', 1, ' Phase No.: ', 1, name(1:20), ' Lambda: ', 1.5406, &
    ' CELL: ', cell
  write(*,'(2i8,f8.2,3a)') nr, 1234, 295.5, '  SPGr: ', trim(symb), '  <-- The number of effective reflections may be lower'
  if (nvk_ /= 0) then
    write(*,'(a,i3)') ' Number of propagation vectors:', nvk_
    do j = 1, nvk_
      write(*,'(i3,2x,3f10.5)') j, pvk(:,j)
    end do
  end if
  do r = 1, nr
    if (code(r) /= 1) cycle
    if (nvk_ == 0) then
      write(*,'(3i4,i5,2f15.3,2(1x,f12.4))') h(r), k(r), l(r), mult(r), max(pmv(r), 0.001), max(pms(r), 0.002), pos(r), fwhm(r)
    else
      write(*,'(4i4,i5,2f15.3,2(1x,f12.4))') h(r), k(r), l(r), ivk(r), mult(r), max(pmv(r), 0.001), max(pms(r), 0.002), &
        pos(r), fwhm(r)
    end if
  end do
end subroutine matching

subroutine superspace(nk)
  integer, intent(in) :: nk
  integer :: i
  character(len=1) :: tag
  character(len=40) :: fmt5, fmtm
  character(len=*), parameter :: mnp(3) = (/'   m        ', '   m   n    ', '   m   n   p'/)
  hs = 0
  hs(1:3,1) = (/h(1), k(1), l(1)/); hs(4,1) = 1
  hs(:,2) = hs(:,1)
  hs(1:3,3) = (/h(3), k(3), l(3)/)
  hs(3 + nk, 3) = -1
  if (nk == 3) hs(3 + nk, 3) = 1
  im = (/2, 2, 1/)
  iq = (/1, 1, nk/)
  write(tag, '(i1)') nk
  write(fmt5, '(a,i1,a)') '(', 3 + nk, 'i4,i5,2i3,2f14.5,f14.4,2f14.5,f14.5)'
  write(fmtm, '(a,i1,a)') '(', 3 + nk, 'i4,i5,2i3,f10.5,2f15.3,2(1x,f12.4))'
  write(*,'(a)') '@hkl5_superspace_'//tag
  write(*,'(2(a,i3),1x,a15,1x,i6,a,i8,f8.2,a)') ' Pattern#', 1, ' Phase No.:', 1, name(1:15), nr, &
    ' reflections, N&T: ', 1234, 295.5, '    (The # of eff. reflections may be lower)'
  write(*,'(a,6f12.5)') '!  SPGR: '//trim(symb)//';  CELL: ', cell
  write(*,'(a,i3)') ' Number of propagation vectors:', nk
  do i = 1, nk
    write(*,'(i3,2x,3f10.5)') i, pvk(:,i)
  end do
  write(*,'(a)') '   h   k   l'//trim(mnp(nk))//' Mult im iq  sinTheta/Lambda   S.Factor          2T           D(A)   '// &
    '      Q(A-1)        F^2'
  do r = 1, nr
    if (code(r) /= 1) cycle
    s = 0.5/d(r); q = twopi/d(r); fm = sqrt(abs(ff(r)))
    write(*,fmt5) hs(1:3+nk,r), mult(r), im(r), iq(r), s, fm, pos(r), d(r), q, ff(r)
  end do
  write(*,'(a)') '@matching_superspace_'//tag
  write(*,'(2(a,i3),1x,a20,a,f9.6,a,6f10.4)') ' Pattern#', 1, ' Phase No.: ', 1, name(1:20), ' Lambda: ', 1.5406, &
    ' CELL: ', cell
  write(*,'(2i8,f8.2,3a)') nr, 1234, 295.5, '  SPGr: ', trim(symb), '  <-- The number of effective reflections may be lower'
  write(*,'(a,i3)') ' Number of propagation vectors:', nk
  do i = 1, nk
    write(*,'(i3,2x,3f10.5)') i, pvk(:,i)
  end do
  do r = 1, nr
    if (code(r) /= 1) cycle
    write(*,fmtm) hs(1:3+nk,r), mult(r), im(r), iq(r), 0.5/d(r), max(pmv(r), 0.001), max(pms(r), 0.002), pos(r), fwhm(r)
  end do
end subroutine superspace

end program gen_reflection_lists
