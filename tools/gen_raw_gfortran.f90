! Writes tests/fixtures/text_records/raw_gfortran.bin: records of an
! unformatted sequential file as gfortran frames them, read back by the tests
! of the raw records of the text-record layer.
! Compiler: gfortran 12.2.0 (Debian 12.2.0-14+deb12u1).
!   gfortran -o /tmp/gen_raw_gfortran tools/gen_raw_gfortran.f90
!   (cd tests/fixtures/text_records && /tmp/gen_raw_gfortran)
program gen_raw_gfortran
  implicit none
  integer, parameter :: sp = kind(1.0), dp = kind(1.0d0)
  integer :: mat(3,2), i, j
  character(len=8) :: word
  open(20, file='raw_gfortran.bin', status='replace', form='unformatted', &
       access='sequential', action='write')
  ! 1: 4-byte integers, extremes included
  write(20) 42, -7, huge(1), -huge(1) - 1
  ! 2: logicals
  write(20) .true., .false.
  ! 3: 4-byte reals
  write(20) 1.5_sp, -0.1_sp, huge(1.0_sp), tiny(1.0_sp)
  ! 4: a blank-padded text of 8 characters
  word = 'Hello'
  write(20) word
  ! 5: an empty record
  write(20)
  ! 6: an 8-byte real
  write(20) acos(-1.0_dp)
  ! 7: a matrix, column by column: mat(i,j) = 10*i + j
  do j = 1, 2
    do i = 1, 3
      mat(i,j) = 10*i + j
    end do
  end do
  write(20) mat
  ! 8: mixed items
  write(20) 3, 2.5_sp, 'ab', .true.
  close(20)
end program gen_raw_gfortran
