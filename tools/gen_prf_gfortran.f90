! The two profile files of tests/fixtures/prf/ written by gfortran with the
! record layouts of the compact profile file, for the same data as the
! tests of tests/refinement/final/test_qm_prf.cpp set in the data model: a 2theta
! pattern of nine phases (title beginning with "comm", a value too wide for
! its field, excluded regions, propagation vectors) and a time-of-flight
! pattern of one phase without reflections, regions or vectors.
!   gfortran -o /tmp/gen_prf tools/gen_prf_gfortran.f90 && (cd tests/fixtures/prf && /tmp/gen_prf)
program gen_prf
  implicit none
  call case_a()
  call case_b()
contains
  subroutine header(title, cell, symb, tsamp)
    character(len=*), intent(in) :: title, symb
    real, intent(in) :: cell(6), tsamp
    character(len=200) :: cs
    character(len=20) :: s20
    s20 = symb
    cs = ' '
    write(cs, '(a,3f10.5,3f10.4,a,f8.2)') '  cell: ', cell(1:3), cell(4:6), '   spgr: '//s20//'   temp:  ', tsamp
    if (title(1:4) == 'comm') then
      write(17, '(a)') trim(title(5:))//'  '//trim(cs)
    else
      write(17, '(a)') trim(title)//'  '//trim(cs)
    end if
  end subroutine
  subroutine case_a()
    integer :: i, nr(9), nk(9), irefs(12), ihkl(12)
    real :: y(17), yc(17), pos(12), cell(6)
    character(len=12) :: forma
    open(17, file='twotheta_nine_phases.prf', status='replace')
    cell = (/5.4309, 5.4309, 5.4309, 90.0, 90.0, 90.0/)
    call header('comment on sample A', cell, 'F d -3 m', 295.5)
    write(17, '(a,f9.4)') '3111   1.0000', -0.0125 + 0.0
    write(17, '(2f8.3,f8.5,2i8)') 10.8, 10.0, 0.05, 8, 0
    write(17, '(i3,i7,5f10.5)') 9, 17, 1.5406, 1.5444, -0.0125, 0.0312, -0.0040
    nr = (/1, 2, 1, 1, 1, 1, 1, 1, 3/)
    nk = (/0, 1, 0, 0, 0, 0, 0, 0, 2/)
    write(17, '(16i5)') nr(1:8), nk(1:8)
    write(17, '(16i5)') nr(9:9), nk(9:9)
    do i = 1, 17
      y(i) = 5.875 * real(i) - 0.5
      yc(i) = 5.5 * real(i) + 3.0
    end do
    y(1) = -10.25
    forma = '(8(f7.4,1x))'
    write(17, forma) y
    write(17, forma) yc
    do i = 1, 12
      irefs(i) = 134250000 + 1000 * i
      pos(i) = 10.0 + 0.0625 * real(i)
      ihkl(i) = mod(i, 3)
    end do
    write(17, '(8i10)') irefs
    write(17, '(10f8.3)') pos
    write(17, '(i8)') 2
    write(17, '(2f8.2)') 0.0, 10.1
    write(17, '(2f8.2)') 10.75, 180.0
    write(17, '(3f10.5)') 0.5, 0.0, 0.5
    write(17, '(3f10.5)') 0.0, 0.0, 0.125
    write(17, '(3f10.5)') 0.25, -0.25, 0.0
    write(17, '(24i3)') ihkl
    close(17)
  end subroutine
  subroutine case_b()
    integer :: i
    real :: y(5), yc(5), cell(6)
    character(len=12) :: forma
    open(17, file='tof_one_phase.prf', status='replace')
    cell = (/3.9, 4.1, 12.25, 90.0, 104.5, 90.0/)
    call header('COMM upper case', cell, 'P 1 21/c 1', 10.0)
    write(17, '(a,f9.4)') '3111   1.0000', -2.25 + 1.5
    write(17, '(2f8.3,f8.5,2i8)') 1010.0, 1000.0, 2.5, 8, 1
    write(17, '(i3,i7,5f10.5)') 1, 5, 0.0, 0.0, -2.25 + 1.5, 4567.125, -1.5
    write(17, '(16i5)') 0, 0
    do i = 1, 5
      y(i) = 20.0 * real(i) - 0.125
      yc(i) = 19.5 * real(i)
    end do
    forma = '(8(f7.3,1x))'
    write(17, forma) y
    write(17, forma) yc
    write(17, '(8i10)')
    write(17, '(10f8.3)')
    write(17, '(i8)') 0
    close(17)
  end subroutine
end program
