# Test code builds unoptimised: every target defined after this in the including
# folder and below it gets -O0, which comes after the build type's own -O level on
# the command line and so wins. The launcher's code that the tests link keeps the
# build type's optimisation.
add_compile_options(-O0)
