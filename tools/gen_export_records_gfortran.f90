! The numeric records of the maximum-entropy data set and preference files
! and of the cluster files (cluster file, .pow lists, .cdr template and the
! grouping conditions of the listing), written by gfortran with their record
! layouts for the data that tests/refinement/reflections/test_qm_reflections_dys.cpp
! and test_qm_reflections_clusters.cpp set in the data model.  Values are
! computed in single precision from their definitions: the sums of a
! cluster and the root of the sum of its variances, sin^2(theta) of the
! cubic cell a = 4 for lambda 1.5406 from 1/d^2 = (h^2+k^2+l^2)/a^2, the
! sine of half the bank angle 90.  Each block starts with "@<name>".
!   gfortran -ffree-line-length-none -o /tmp/gen_export tools/gen_export_records_gfortran.f90 && /tmp/gen_export > tests/fixtures/export_records/gfortran_records.txt
program gen_export_records
implicit none
character(len=*), parameter :: rec = '(3i4,2f16.5,i4,3f14.4)'
character(len=*), parameter :: pow_a = '(3i4,f16.4,2i3,i5,f12.3,f11.5)'
character(len=*), parameter :: pow_b = '(3i4,f16.4,2i3,i5,f12.3,f11.5,f12.5)'
character(len=40) :: type_text, fmt_text
character(len=30) :: name30
real, parameter :: lambda = 1.5406, a = 4.0
integer :: h5(5) = (/1, 1, 1, 2, 2/), k5(5) = (/0, 1, 1, 0, 1/), l5(5) = (/0, 0, 1, 0, 0/)
real :: x5(5) = (/30.00, 30.05, 31.00, 32.00, 32.05/)
real :: tot5(5) = (/30.0, 30.0, 30.0, 90.0, 90.0/)
integer :: cnt5(5) = (/2, 2, 1, 2, 2/), grp5(5) = (/1, 1, 2, 3, 3/), first5(5) = (/1, 0, 1, 1, 0/)
integer :: m
real :: s2

! ---- maximum-entropy data set of Cu2O (phase 3) -----------------------------------------
write(*, '(a)') '@dys_cell'
write(*, '(6f10.5)') 4.2696, 4.2696, 4.2696, 90.0, 90.0, 90.0
write(*, '(a)') '@dys_spg'
write(*, '(5i5)') 224, 2, min(4 * nint(10.0 * 4.2696), 128), min(4 * nint(10.0 * 4.2696), 128), &
                  min(4 * nint(10.0 * 4.2696), 128)
write(*, '(a)') '@dys_f000_xray'
write(*, '(i10,f10.3)') nint(131.9424), 0.001
write(*, '(a)') '@dys_f000_xray_one'
write(*, '(i10,f10.3)') nint(0.5803), 0.001
write(*, '(a)') '@dys_f000_neutron'
write(*, '(3f10.3)') 0.5803, 2.0 * (-0.3739), 0.001
write(*, '(a)') '@dys_nref1_2'
write(*, '(i7)') 2
write(*, '(a)') '@dys_nref1_0'
write(*, '(i7)') 0
write(*, '(a)') '@dys_rows'
write(*, '(3i4,3f14.6)') 1, 1, 0, 12.5, 0.0, 0.25
write(*, '(3i4,3f14.6)') 1, 1, 1, -3.25, 1.5, 0.125
write(*, '(a)') '@prf_i2'
write(*, '(i2)') 0
write(*, '(i2)') 1
write(*, '(i2)') 2
write(*, '(a)') '@prf_t'
write(*, '(f8.3)') 0.05
write(*, '(a)') '@prf_cycles'
write(*, '(i4)') 2000
write(*, '(a)') '@prf_fractions'
write(*, '(8i3)') 1, 0, 0, 0, 0, 0, 0, 0

! ---- cluster file of the cubic phase 1 (run pm) -----------------------------------------
type_text = ' -> Obs = j LP F^2'
name30 = 'Cubic test'
write(*, '(a)') '@cltr_title'
write(*, '(a,i3,1x,a30,a)') '! Phase No.: ', 1, name30, '  Overlapped reflections re-grouped ' // type_text
fmt_text = rec
write(*, '(a)') '@cltr_format'
write(*, '(a)') fmt_text
fmt_text = '(4i4,2f16.5,i4,3f14.4)'
write(*, '(a)') '@cltr_format_satellites'
write(*, '(a)') fmt_text
fmt_text = '(3i4,2f16.5,i4,4f14.4)'
write(*, '(a)') '@cltr_format_tof'
write(*, '(a)') fmt_text
write(*, '(a)') '@cltr_lambda'
write(*, '(f9.5,2i4,f10.4)') lambda, 0, 2, 0.0
write(*, '(a)') '@cltr_lambda_mur'
write(*, '(f9.5,2i4,f10.4)') lambda, 0, 2, 0.25
write(*, '(a)') '@cltr_xray'
write(*, '(3f10.4)') 0.7998, 0.5, 0.25
write(*, '(a)') '@cltr_tof'
write(*, '(f9.5,2i4)') sin(0.5 * 90.0 / 57.2958), 0, -2
! Two reflections (1 0 0) at 30 with 100 +- 3 and (1 1 0) with sigma 4.
write(*, '(a)') '@cltr_0.05'
write(*, rec) 1, 0, 0, -1.0, 3.0, 1, 1.5, -0.25, 30.0
write(*, rec) 1, 1, 0, 100.0 + 50.0, sqrt(3.0**2 + 4.0**2), 1, 1.5, -0.25, 30.05
write(*, '(a)') '@cltr_0.15'
write(*, rec) 1, 0, 0, 100.0, 3.0, 1, 1.5, -0.25, 30.0
write(*, rec) 1, 1, 0, 1.0, 4.0, 1, 1.5, -0.25, 30.15
write(*, '(a)') '@cltr_weak'
write(*, rec) 1, 0, 0, -1.0, 3.0, 1, 1.5, -0.25, 30.0
write(*, rec) 1, 1, 0, 100.0 + 5.0, sqrt(3.0**2 + 4.0**2), 1, 1.5, -0.25, 30.08
write(*, '(a)') '@cltr_strong'
write(*, rec) 1, 0, 0, 100.0, 3.0, 1, 1.5, -0.25, 30.0
write(*, rec) 1, 1, 0, 30.0, 4.0, 1, 1.5, -0.25, 30.08
write(*, '(a)') '@cltr_near_zero'
write(*, rec) 1, 0, 0, 0.0005, 1.0, 1, 1.5, -0.25, 30.0
write(*, '(a)') '@cltr_vectors'
write(*, '(i4)') 2
write(*, '(i3,3f10.5)') 1, 0.5, 0.0, 0.0
write(*, '(i3,3f10.5)') 2, 0.0, 0.5, 0.0
write(*, '(a)') '@cltr_satellite'
write(*, '(4i4,2f16.5,i4,3f14.4)') 1, 0, 0, 2, 100.0, 3.0, 6, 1.5, -0.25, 30.0
write(*, '(a)') '@conditions'
write(*, '(/,a,/)') ' ==> conditions ("a" or "b") to group peaks in codfiln.int:'
write(*, '(2(3x,a,2x,a5,f5.2,/))') 'a) twth(i+1)-twth(i) < (fwhm(i)+fwhm(i+1))*cw/2', 'cw = ', 1.0, &
                                   'b) twth(i+1)-twth(i) < (fwhm(i)+fwhm(i+1))/2 and io(i+1)<isum*ci', 'ci = ', 0.2

! ---- .pow lists and .cdr template of the clusters {1, 2}, {3}, {4, 5} -------------------
write(*, '(a)') '@pow_a'
do m = 1, 5
  s2 = (lambda * 0.5 * sqrt(real(h5(m)**2 + k5(m)**2 + l5(m)**2)) / a)**2
  write(*, pow_a) h5(m), k5(m), l5(m), tot5(m), 6, cnt5(m), grp5(m), x5(m), s2
end do
write(*, '(a)') '@pow_b'
do m = 1, 5
  s2 = (lambda * 0.5 * sqrt(real(h5(m)**2 + k5(m)**2 + l5(m)**2)) / a)**2
  write(*, pow_b) h5(m), k5(m), l5(m), tot5(m), 6, cnt5(m), first5(m), x5(m), s2, 0.1
end do
write(*, '(a)') '@cdr_cell'
write(*, '(3f8.4,3f8.2)') 4.0, 4.0, 4.0, 90.0, 90.0, 90.0
write(*, '(a)') '@cdr_lattice'
write(*, '(i2)') -1
write(*, '(i2)') -5
write(*, '(i2)') 6
write(*, '(i2)') -4
write(*, '(i2)') 1
end program gen_export_records
