! Reads the SHELX reflection records of tests/fixtures/io_formats/shelx_records/
! records.hkl with the format (3i4,2f8.2) that SHELX reads them with, and
! prints what gfortran takes each record for (h, k, l, the value and its
! sigma), for the test of krsl_io_formats::shelx_reflection_record.
!
!   gfortran gen_shelx_records_gfortran.f90 -o gen && cd <that folder> &&
!   ./gen > read_by_gfortran.txt
program gen_shelx_records
  implicit none
  integer :: h, k, l, ios
  real :: f, s
  character(len=80) :: line
  open(10, file='records.hkl', status='old')
  do
    read(10, '(a)', iostat=ios) line
    if (ios /= 0) exit
    read(line, '(3i4,2f8.2)') h, k, l, f, s
    write(*, '(3i6,2es16.8)') h, k, l, f, s
  end do
end program gen_shelx_records
