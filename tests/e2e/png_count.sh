# Sourced by the Wayland end-to-end cases, after common.sh: png_check's counts of a picture.

# count NAME REQUEST FILE [ARGS...]: png_check's count into the variable NAME; a count that does
# not come is a failure with its reason, never an empty number.
count() {
  local count_into=$1 count_got
  shift
  count_got=$("$PNG_CHECK" "$@") && [[ $count_got =~ ^[0-9]+$ ]] || fail "png_check $* gave no count: '$count_got'"
  printf -v "$count_into" %s "$count_got"
}
