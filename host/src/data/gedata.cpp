/*
 * Implements a value that holds one of several types at a time, next to a matrix inverse and a
 * bounds-checked level lookup. Plain values sit directly in _value, while containers, links and
 * custom data sit behind shared pointers that copying clones, so two copies do not share content.
 * Setters replace both value and type; getters answer a type they cannot convert with an empty
 * result or null. Custom data is allocated, copied, compared and freed through the class
 * registered for its type id.
 */
#include <cinema/basecontainer.h>
#include <cinema/baselist.h>

namespace cinema {

// Owns one block of custom data. The block came from cls, so cls has to outlive the record in
// order to free it.
struct GeData::Custom {
  Int32 type = 0;
  CustomDataTypeClass* cls = nullptr;
  CustomDataType* data = nullptr;
  // The test for data covers a record whose AllocData gave null.
  ~Custom() {
    if (cls && data) cls->FreeData(data);
  }
};

namespace {
// Has static storage because operator[] hands out a reference to it.
const DescLevel kEmptyLevel;
} // namespace

const DescLevel& DescID::operator[](Int32 pos) const {
  if (pos < 0 || pos >= GetDepth()) return kEmptyLevel;
  return _levels[size_t(pos)];
}

// Inverts the 3x3 part by cross products and then derives the offset. A zero or non-finite
// determinant gives a matrix of zero vectors, so callers get no division by zero. With axes
// (2,0,0), (0,4,0), (0,0,5) the determinant is 40 and r1 is (20,0,0) / 40 = (0.5,0,0).
Matrix Matrix::operator~() const {
  const Float det = GetDeterminant();
  if (det == 0 || !std::isfinite(det)) return Matrix(Vector(), Vector(), Vector(), Vector());
  // Rows of the inverse of the 3x3 part are the cross products of its columns over det.
  const Vector r1 = maxon::Cross(v2, v3) / det;
  const Vector r2 = maxon::Cross(v3, v1) / det;
  const Vector r3 = maxon::Cross(v1, v2) / det;
  // The constructor takes the offset and then the columns, so the rows r1 to r3 are transposed
  // here.
  Matrix inv(Vector(), Vector(r1.x, r2.x, r3.x), Vector(r1.y, r2.y, r3.y), Vector(r1.z, r2.z, r3.z));
  // Needs the inverted axes set above: an offset of (6,0,0) under a first axis of (2,0,0) becomes
  // (-3,0,0).
  inv.off = -inv.TransformVector(off);
  return inv;
}

GeData::GeData(const BaseContainer& v) { SetContainer(v); }
GeData::GeData(Int32 type, const CustomDataType& data) { SetCustomDataType(type, data); }
GeData::GeData(const GeData& other) { CopyFrom(other); }
GeData& GeData::operator=(const GeData& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}
// A move hands over the pointer itself, so a held container keeps its address, unlike in CopyFrom.
GeData::GeData(GeData&&) noexcept = default;
GeData& GeData::operator=(GeData&&) noexcept = default;
GeData::~GeData() = default;

void GeData::CopyFrom(const GeData& other) {
  if (auto* bc = std::get_if<std::shared_ptr<BaseContainer>>(&other._value)) {
    _value = std::make_shared<BaseContainer>(**bc);
  } else if (auto* link = std::get_if<std::shared_ptr<BaseLink>>(&other._value)) {
    _value = std::make_shared<BaseLink>(**link);
  } else if (auto* custom = std::get_if<std::shared_ptr<Custom>>(&other._value)) {
    // Goes through SetCustomDataType, which looks the class up again; if that fails the copy ends
    // up nil.
    GeData copy;
    if (*custom && (*custom)->data) copy.SetCustomDataType((*custom)->type, *(*custom)->data);
    _value = std::move(copy._value);
  } else {
    _value = other._value;
  }
}

// The case numbers are positions in the variant behind _value, so reordering its alternatives
// means changing them too. Custom data reports its own type id.
Int32 GeData::GetType() const {
  switch (_value.index()) {
    case 0: return DA_NIL;
    case 1: return DA_LONG;
    case 2: return DA_LLONG;
    case 3: return DA_REAL;
    case 4: return DA_VECTOR;
    case 5: return DA_MATRIX;
    case 6: return DA_STRING;
    case 7: return DA_FILENAME;
    case 8: return DA_CONTAINER;
    case 9: return DA_ALIASLINK;
    default: return std::get<std::shared_ptr<Custom>>(_value)->type;
  }
}

void GeData::Free() { _value = std::monostate(); }

Int64 GeData::GetInt64() const {
  if (auto* v = std::get_if<Int32>(&_value)) return *v;
  if (auto* v = std::get_if<Int64>(&_value)) return *v;
  if (auto* v = std::get_if<Float>(&_value)) {
    // Out-of-range and NaN floats read as 0 rather than as undefined conversions.
    if (!std::isfinite(*v) || *v >= 9.2e18 || *v <= -9.2e18) return 0;
    // Cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<Int64>(*v);
  }
  return 0;
}

Int32 GeData::GetInt32() const {
  if (auto* v = std::get_if<Int32>(&_value)) return *v;
  const Int64 x = GetInt64();
  // A value that does not fit reads as 0 instead of wrapping, so 3000000000 gives 0.
  if (x > INT32_MAX || x < INT32_MIN) return 0;
  return static_cast<Int32>(x);
}

Float GeData::GetFloat() const {
  if (auto* v = std::get_if<Float>(&_value)) return *v;
  if (auto* v = std::get_if<Int32>(&_value)) return *v;
  if (auto* v = std::get_if<Int64>(&_value)) return static_cast<Float>(*v);
  return 0;
}

Vector GeData::GetVector() const {
  if (auto* v = std::get_if<Vector>(&_value)) return *v;
  return {};
}
Matrix GeData::GetMatrix() const {
  if (auto* v = std::get_if<Matrix>(&_value)) return *v;
  return {};
}
String GeData::GetString() const {
  if (auto* v = std::get_if<String>(&_value)) return *v;
  return {};
}
Filename GeData::GetFilename() const {
  if (auto* v = std::get_if<Filename>(&_value)) return *v;
  return {};
}
// The container still belongs to this value: edits through the pointer change it, and setting
// another value can destroy it.
BaseContainer* GeData::GetContainer() const {
  if (auto* v = std::get_if<std::shared_ptr<BaseContainer>>(&_value)) return v->get();
  return nullptr;
}
BaseLink* GeData::GetBaseLink() const {
  if (auto* v = std::get_if<std::shared_ptr<BaseLink>>(&_value)) return v->get();
  return nullptr;
}
BaseList2D* GeData::GetLink(const BaseDocument* doc, Int32 instanceOf) const {
  BaseLink* link = GetBaseLink();
  return link ? link->GetLink(doc, instanceOf) : nullptr;
}
CustomDataType* GeData::GetCustomDataType(Int32 type) const {
  // The id must match exactly, since the caller will cast the result to the class that id stands
  // for.
  if (auto* v = std::get_if<std::shared_ptr<Custom>>(&_value))
    if (*v && (*v)->type == type) return (*v)->data;
  return nullptr;
}

void GeData::SetInt32(Int32 v) { _value = v; }
void GeData::SetInt64(Int64 v) { _value = v; }
void GeData::SetFloat(Float v) { _value = v; }
void GeData::SetVector(const Vector& v) { _value = v; }
void GeData::SetMatrix(const Matrix& v) { _value = v; }
void GeData::SetString(const String& v) { _value = v; }
void GeData::SetFilename(const Filename& v) { _value = v; }
void GeData::SetContainer(const BaseContainer& v) { _value = std::make_shared<BaseContainer>(v); }
void GeData::SetBaseLink(const BaseLink& v) { _value = std::make_shared<BaseLink>(v); }

// Builds a complete new record before replacing the old value, so data may be this value's own
// content. Each failure leaves the value nil, not as it was.
Bool GeData::SetCustomDataType(Int32 type, const CustomDataType& data) {
  CustomDataTypeClass* cls = FindCustomDataTypePlugin(type);
  if (!cls) {
    _value = std::monostate();
    return false;
  }
  auto custom = std::make_shared<Custom>();
  custom->type = type;
  custom->cls = cls;
  custom->data = cls->AllocData();
  // If the copy fails, the local record frees the block as it goes out of scope.
  if (!custom->data || !cls->CopyData(&data, custom->data, nullptr)) {
    _value = std::monostate();
    return false;
  }
  _value = std::move(custom);
  return true;
}

Bool GeData::operator==(const GeData& other) const {
  // Types are not converted for comparison: an Int32 5 differs from an Int64 5 and from 5.0.
  if (GetType() != other.GetType()) return false;
  if (auto* a = std::get_if<std::shared_ptr<BaseContainer>>(&_value))
    return **a == *std::get<std::shared_ptr<BaseContainer>>(other._value);
  if (auto* a = std::get_if<std::shared_ptr<BaseLink>>(&_value))
    return **a == *std::get<std::shared_ptr<BaseLink>>(other._value);
  if (auto* a = std::get_if<std::shared_ptr<Custom>>(&_value)) {
    auto& b = std::get<std::shared_ptr<Custom>>(other._value);
    return (*a)->cls->Compare((*a)->data, b->data) == 0;
  }
  return _value == other._value;
}

} // namespace cinema
