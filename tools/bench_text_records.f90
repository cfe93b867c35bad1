! The job of bench/bench_text_records.cpp with the GNU Fortran runtime: one
! million records of (3f10.4,i8) written to a file and read back.
!
! Compiler: gfortran 12.2.0 (Debian 12.2.0-14+deb12u1).
! Build and run:  gfortran -O2 -o bench_f tools/bench_text_records.f90 && ./bench_f
program bench_text_records
  implicit none
  integer, parameter :: n = 1000000
  integer(8) :: c0, c1, c2, rate
  integer :: i, k, ios, count
  real :: x, y, z
  real(8) :: sum

  call system_clock(c0, rate)
  open(21, file='bench_text_records_f.tmp', status='replace', action='write')
  do i = 1, n
    x = real(i) * 0.001
    y = sin(real(i)) * 100.0
    z = 1.0 / real(i)
    k = mod(i, 100000000)
    write(21, '(3f10.4,i8)') x, y, z, k
  end do
  close(21)
  call system_clock(c1)

  open(21, file='bench_text_records_f.tmp', status='old', action='read')
  sum = 0
  count = 0
  do
    read(21, '(3f10.4,i8)', iostat=ios) x, y, z, k
    if (ios /= 0) exit
    sum = sum + x + y + z + k
    count = count + 1
  end do
  close(21, status='delete')
  call system_clock(c2)

  write(*, '(a,i0,a)') ' records: ', count, ' of (3f10.4,i8)'
  write(*, '(a,f9.3,a)') ' write:   ', real(c1 - c0, 8) / rate, ' s'
  write(*, '(a,f9.3,a)') ' read:    ', real(c2 - c1, 8) / rate, ' s'
  write(*, '(a,f9.3,a)') ' total:   ', real(c2 - c0, 8) / rate, ' s'
  write(*, '(a,es16.8)') ' checksum:', sum
end program bench_text_records
