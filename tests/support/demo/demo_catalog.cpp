// The shared product catalog: its sections with sub-sections and the catalog
// products (Uzbek and Russian names, brands, volumes, a few pictures), searched
// by text and section.
#include "support/demo/demo.h"

#include <QUrlQuery>

namespace support::demo {

namespace {

// A two-level tree kept as a flat table: a sub-section points to its top section by id, and the
// nesting is built when the answer is written.
struct CatSection {
    int id;
    int parent;  // 0: a top section
    const char* uz;
    const char* ru;
    // Glyph and color are set on top sections and null on sub-sections; a null one is left out of
    // the answer.
    const char* glyph;
    const char* color;
};

// The table's order is the order of the answer, for sections and for the children within each. The
// parent column alone decides the nesting, not the digits of the id: 11 belongs to section 1,
// while 10 is a top section. Sections 8, 9 and 10 have no sub-sections, so products point to 8 and
// 9 directly, and 10 has no products.
const CatSection kCatSections[] = {
    {1, 0, "Ichimliklar", "Напитки", "bottle", "blue"},
    {11, 1, "Gazli ichimliklar", "Газированные напитки", nullptr, nullptr},
    {12, 1, "Suvlar", "Вода", nullptr, nullptr},
    {13, 1, "Sharbatlar", "Соки", nullptr, nullptr},
    {14, 1, "Energetik ichimliklar", "Энергетики", nullptr, nullptr},
    {2, 0, "Sut mahsulotlari", "Молочные продукты", "milk", "teal"},
    {21, 2, "Sut va qaymoq", "Молоко и сливки", nullptr, nullptr},
    {22, 2, "Yogurt va pishloq", "Йогурты и сыры", nullptr, nullptr},
    {23, 2, "Qatiq va kefir", "Катык и кефир", nullptr, nullptr},
    {3, 0, "Non va shirinliklar", "Хлеб и сладости", "bread", "orange"},
    {31, 3, "Non", "Хлеб", nullptr, nullptr},
    {32, 3, "Pechenye va konfet", "Печенье и конфеты", nullptr, nullptr},
    {33, 3, "Shokolad", "Шоколад", nullptr, nullptr},
    {4, 0, "Baqqollik", "Бакалея", "cart", "amber"},
    {41, 4, "Un va yorma", "Мука и крупы", nullptr, nullptr},
    {42, 4, "Makaron", "Макароны", nullptr, nullptr},
    {43, 4, "Yog'lar", "Масла", nullptr, nullptr},
    {44, 4, "Choy va kofe", "Чай и кофе", nullptr, nullptr},
    {5, 0, "Maishiy kimyo", "Бытовая химия", "spray", "indigo"},
    {51, 5, "Kir yuvish", "Стирка", nullptr, nullptr},
    {52, 5, "Idish yuvish", "Мытьё посуды", nullptr, nullptr},
    {53, 5, "Tozalash", "Уборка", nullptr, nullptr},
    {6, 0, "Gigiena va kosmetika", "Гигиена и косметика", "drop", "mint"},
    {61, 6, "Soch parvarishi", "Уход за волосами", nullptr, nullptr},
    {62, 6, "Tish parvarishi", "Уход за зубами", nullptr, nullptr},
    {63, 6, "Atir va dezodorant", "Парфюм и дезодоранты", nullptr, nullptr},
    {7, 0, "Meva va sabzavot", "Фрукты и овощи", "leaf", "green"},
    {71, 7, "Mevalar", "Фрукты", nullptr, nullptr},
    {72, 7, "Sabzavotlar", "Овощи", nullptr, nullptr},
    {73, 7, "Quruq mevalar", "Сухофрукты", nullptr, nullptr},
    {8, 0, "Kanselyariya", "Канцтовары", "book", "amber"},
    {9, 0, "Telefon aksessuarlari", "Аксессуары для телефона", "phone", "gray"},
    {10, 0, "Avto tovarlar", "Автотовары", "tool", "gray"},
};

// A product carries no id of its own; the id follows from its position in the table below.
struct CatItem {
    int cat;  // the sub-section (or a section without sub-sections)
    const char* uz;
    const char* ru;  // null: the catalog has no Russian name
    const char* brand;
    // How the product is sold, "dona" or "kg", apart from the size of the pack. The rows sold by
    // "kg" have no pack size.
    const char* unit;
    double vol;  // 0: none
    // Also names weights and a length, not just volumes: "g" and "kg" for packs, "m" for the
    // cable. Null where vol is 0.
    const char* volUnit;
    // The picture's file name without folder and extension; null for a product with no picture.
    const char* photo;
};

// The position sets the id, counted from 9001, and the barcode is computed from the id. A row put
// in the middle shifts both for every row after it, so new rows that should leave the others alone
// go at the end. The order also decides which products fit under a request's limit.
const CatItem kCatItems[] = {
    {11, "Coca-Cola 1.5 l", "Кока-Кола 1,5 л", "Coca-Cola", "dona", 1.5, "l", "cola"},
    {11, "Coca-Cola 0.5 l", "Кока-Кола 0,5 л", "Coca-Cola", "dona", 0.5, "l", nullptr},
    {11, "Coca-Cola Zero 1 l", "Кока-Кола Зеро 1 л", "Coca-Cola", "dona", 1, "l", nullptr},
    {11, "Fanta apelsin 1.5 l", "Фанта апельсин 1,5 л", "Fanta", "dona", 1.5, "l", nullptr},
    {11, "Sprite 1 l", "Спрайт 1 л", "Sprite", "dona", 1, "l", nullptr},
    {11, "Pepsi 2 l", "Пепси 2 л", "Pepsi", "dona", 2, "l", nullptr},
    {11, "Pepsi banka 330 ml", "Пепси банка 330 мл", "Pepsi", "dona", 330, "ml", nullptr},
    {11, "7up 1.5 l", nullptr, "7up", "dona", 1.5, "l", nullptr},
    {11, "Mirinda 1 l", "Миринда 1 л", "Mirinda", "dona", 1, "l", nullptr},
    {12, "Hydrolife suv 1.5 l", "Вода Hydrolife 1,5 л", "Hydrolife", "dona", 1.5, "l", nullptr},
    {12, "Hydrolife suv 0.5 l", "Вода Hydrolife 0,5 л", "Hydrolife", "dona", 0.5, "l", nullptr},
    {12, "Musaffo gazsiz suv 5 l", "Вода Musaffo без газа 5 л", "Musaffo", "dona", 5, "l", nullptr},
    {12, "Chortoq mineral suv 0.5 l", "Минеральная вода Чартак 0,5 л", "Chortoq", "dona", 0.5, "l", nullptr},
    {12, "Bonaqua gazli suv 1 l", "Бонаква газированная 1 л", "Bonaqua", "dona", 1, "l", nullptr},
    {12, "Nestle Pure Life 0.33 l", nullptr, "Nestle", "dona", 0.333, "l", nullptr},
    {13, "Sharbat olma 1 l", "Сок яблочный 1 л", "Dena", "dona", 1, "l", nullptr},
    {13, "Sok gilos 1 l", "Сок вишнёвый 1 л", "Rich", "dona", 1, "l", nullptr},
    {13, "Shaftoli nektari 0.95 l", "Нектар персиковый 0,95 л", "Bliss", "dona", 0.95, "l", nullptr},
    {13, "Apelsin sharbati 0.2 l", "Сок апельсиновый 0,2 л", "Dena", "dona", 0.2, "l", nullptr},
    {13, "Anor sharbati 1 l", "Гранатовый сок 1 л", "Bliss", "dona", 1, "l", nullptr},
    {14, "Flash Up energetik 0.5 l", "Энергетик Flash Up 0,5 л", "Flash Up", "dona", 0.5, "l", nullptr},
    {14, "Adrenaline Rush 0.25 l", "Адреналин Раш 0,25 л", "Adrenaline", "dona", 0.25, "l", nullptr},
    {14, "Red Bull 250 ml", "Ред Булл 250 мл", "Red Bull", "dona", 250, "ml", nullptr},
    {14, "Gorilla energetik 0.45 l", nullptr, "Gorilla", "dona", 0.45, "l", nullptr},
    {21, "Sut 3.2% 1 l", "Молоко 3,2% 1 л", "Lazzat", "dona", 1, "l", nullptr},
    {21, "Sut 2.5% 0.9 l", "Молоко 2,5% 0,9 л", "Bio Baraka", "dona", 0.9, "l", nullptr},
    {21, "Qaymoq 20% 200 g", "Сливки 20% 200 г", "Lazzat", "dona", 200, "g", nullptr},
    {21, "Quyultirilgan sut 380 g", "Сгущённое молоко 380 г", "Rogachev", "dona", 380, "g", nullptr},
    {21, "Sut kukuni 400 g", "Сухое молоко 400 г", "Nestle", "dona", 400, "g", nullptr},
    {22, "Yogurt qulupnay 125 g", "Йогурт клубничный 125 г", "Danone", "dona", 125, "g", nullptr},
    {22, "Pishloq Gollandskiy", "Сыр Голландский", "Lazzat", "kg", 0, nullptr, nullptr},
    {22, "Sariyog' 82% 200 g", "Масло сливочное 82% 200 г", "Bio Baraka", "dona", 200, "g", nullptr},
    {22, "Tvorog 9% 400 g", "Творог 9% 400 г", "Lazzat", "dona", 400, "g", nullptr},
    {22, "Suzma 500 g", nullptr, "Bio Baraka", "dona", 500, "g", nullptr},
    {23, "Qatiq 1 l", "Катык 1 л", "Lazzat", "dona", 1, "l", nullptr},
    {23, "Kefir 2.5% 1 l", "Кефир 2,5% 1 л", "Bio Baraka", "dona", 1, "l", nullptr},
    {23, "Ayron 0.5 l", "Айран 0,5 л", "Lazzat", "dona", 0.5, "l", nullptr},
    {31, "Non patir", "Лепёшка патыр", nullptr, "dona", 0, nullptr, "non"},
    {31, "Obi non", "Лепёшка оби нон", nullptr, "dona", 0, nullptr, nullptr},
    {31, "Bulochka shokoladli", "Булочка с шоколадом", "Yashil vodiy", "dona", 0, nullptr, nullptr},
    {31, "Buxanka non", "Хлеб буханка", "Yashil vodiy", "dona", 0, nullptr, nullptr},
    {32, "Pechenye Yubileynoe 112 g", "Печенье Юбилейное 112 г", "Yubileynoe", "dona", 112, "g", nullptr},
    {32, "Oreo pechenye 95 g", "Печенье Орео 95 г", "Oreo", "dona", 95, "g", nullptr},
    {32, "Konfet Mishka", "Конфеты Мишка", "Shirin", "kg", 0, nullptr, nullptr},
    {32, "Saqich Orbit yalpiz", "Жвачка Орбит мята", "Orbit", "dona", 0, nullptr, nullptr},
    {32, "Vafli Artek 100 g", "Вафли Артек 100 г", "Shirin", "dona", 100, "g", nullptr},
    {32, "Pryanik asalli", "Пряники медовые", "Shirin", "kg", 0, nullptr, nullptr},
    {33, "Snickers 50 g", "Сникерс 50 г", "Snickers", "dona", 50, "g", "shokolad"},
    {33, "Twix 55 g", "Твикс 55 г", "Twix", "dona", 55, "g", nullptr},
    {33, "Alpen Gold sutli shokolad 85 g", "Альпен Гольд молочный 85 г", "Alpen Gold", "dona", 85, "g", nullptr},
    {33, "KitKat 41.5 g", "КитКат 41,5 г", "Nestle", "dona", 41.5, "g", nullptr},
    {33, "Mars 50 g", "Марс 50 г", "Mars", "dona", 50, "g", nullptr},
    {41, "Un oliy nav 2 kg", "Мука высший сорт 2 кг", "Oltin Don", "dona", 2, "kg", nullptr},
    {41, "Guruch Lazer", "Рис Лазер", nullptr, "kg", 0, nullptr, nullptr},
    {41, "Guruch Devzira", "Рис Девзира", nullptr, "kg", 0, nullptr, nullptr},
    {41, "Grechka 900 g", "Гречка 900 г", "Makfa", "dona", 900, "g", nullptr},
    {41, "Mosh", "Маш", nullptr, "kg", 0, nullptr, nullptr},
    {41, "Shakar", "Сахар", nullptr, "kg", 0, nullptr, nullptr},
    {42, "Makaron spagetti 400 g", "Макароны спагетти 400 г", "Makfa", "dona", 400, "g", nullptr},
    {42, "Makaron shoxcha 450 g", "Макароны рожки 450 г", "Barilla", "dona", 450, "g", nullptr},
    {42, "Lag'mon 500 g", "Лагман 500 г", "Makfa", "dona", 500, "g", nullptr},
    {43, "Kungaboqar yog'i 1 l", "Масло подсолнечное 1 л", "Oltin Don", "dona", 1, "l", nullptr},
    {43, "Paxta yog'i 5 l", "Хлопковое масло 5 л", "Oltin Don", "dona", 5, "l", nullptr},
    {43, "Zaytun yog'i 0.5 l", "Оливковое масло 0,5 л", "Borges", "dona", 0.5, "l", nullptr},
    {44, "Ko'k choy 100 g", "Зелёный чай 100 г", "Ahmad Tea", "dona", 100, "g", "choy"},
    {44, "Qora choy 25 paket", "Чёрный чай 25 пакетиков", "Lipton", "dona", 0, nullptr, nullptr},
    {44, "Nescafe Gold 95 g", "Нескафе Голд 95 г", "Nescafe", "dona", 95, "g", nullptr},
    {44, "Jacobs Monarch 3 in 1", "Якобс Монарх 3 в 1", "Jacobs", "dona", 0, nullptr, nullptr},
    {51, "Kir yuvish kukuni 3 kg", "Стиральный порошок 3 кг", "Ariel", "dona", 3, "kg", nullptr},
    {51, "Persil gel 1.3 l", "Гель для стирки Persil 1,3 л", "Persil", "dona", 1.3, "l", nullptr},
    {51, "Tide poroshok 450 g", "Порошок Tide 450 г", "Tide", "dona", 450, "g", nullptr},
    {51, "Lenor konditsioner 1 l", "Кондиционер Lenor 1 л", "Lenor", "dona", 1, "l", nullptr},
    {52, "Fairy limon 450 ml", "Fairy лимон 450 мл", "Fairy", "dona", 450, "ml", nullptr},
    {52, "Idish yuvish vositasi AOS 900 ml", "Средство для посуды AOS 900 мл", "AOS", "dona", 900, "ml", nullptr},
    {52, "Gubka 5 dona", "Губки 5 шт", "Paclan", "dona", 0, nullptr, nullptr},
    {53, "Domestos 1 l", "Доместос 1 л", "Domestos", "dona", 1, "l", nullptr},
    {53, "Oyna tozalagich Mister Muscle 500 ml", "Средство для стёкол 500 мл", "Mister Muscle", "dona", 500, "ml", nullptr},
    {53, "Xushbo'y spray lavanda", "Освежитель воздуха лаванда", "Glade", "dona", 300, "ml", nullptr},
    {53, "Chivin spreyi Raptor", "Спрей от комаров Раптор", "Raptor", "dona", 0, nullptr, nullptr},
    {61, "Shampun Head & Shoulders 400 ml", "Шампунь Head & Shoulders 400 мл", "Head & Shoulders", "dona", 400, "ml", nullptr},
    {61, "Shampun Clear 400 ml", "Шампунь Clear 400 мл", "Clear", "dona", 400, "ml", nullptr},
    {61, "Balzam Pantene 200 ml", "Бальзам Pantene 200 мл", "Pantene", "dona", 200, "ml", nullptr},
    {61, "Suyuq sovun 300 ml", "Жидкое мыло 300 мл", "Palmolive", "dona", 300, "ml", nullptr},
    {62, "Tish pasta Colgate 100 ml", "Зубная паста Colgate 100 мл", "Colgate", "dona", 100, "ml", nullptr},
    {62, "Tish pasta Blend-a-med 100 ml", "Зубная паста Blend-a-med 100 мл", "Blend-a-med", "dona", 100, "ml", nullptr},
    {62, "Tish cho'tkasi o'rtacha", "Зубная щётка средняя", "Oral-B", "dona", 0, nullptr, nullptr},
    {63, "Dezodorant Rexona 150 ml", "Дезодорант Rexona 150 мл", "Rexona", "dona", 150, "ml", nullptr},
    {63, "Atir Sharq gullari 50 ml", "Парфюм Восточные цветы 50 мл", "Sharq", "dona", 50, "ml", nullptr},
    {63, "Nivea krem 150 ml", "Крем Nivea 150 мл", "Nivea", "dona", 150, "ml", nullptr},
    {71, "Olma Semerenko", "Яблоки Семеренко", nullptr, "kg", 0, nullptr, "olma"},
    {71, "Banan Ekvador", "Бананы Эквадор", nullptr, "kg", 0, nullptr, "banan"},
    {71, "Apelsin", "Апельсины", nullptr, "kg", 0, nullptr, nullptr},
    {71, "Uzum Husayni", "Виноград Хусайни", nullptr, "kg", 0, nullptr, nullptr},
    {71, "Anor", "Гранат", nullptr, "kg", 0, nullptr, nullptr},
    {72, "Pomidor", "Помидоры", nullptr, "kg", 0, nullptr, "pomidor"},
    {72, "Kartoshka", "Картофель", nullptr, "kg", 0, nullptr, nullptr},
    {72, "Piyoz", "Лук", nullptr, "kg", 0, nullptr, nullptr},
    {72, "Sabzi sariq", "Морковь жёлтая", nullptr, "kg", 0, nullptr, nullptr},
    {72, "Bodring", "Огурцы", nullptr, "kg", 0, nullptr, nullptr},
    {8, "Daftar 48 varaq", "Тетрадь 48 листов", "Hatber", "dona", 0, nullptr, nullptr},
    {8, "Daftar 12 varaq katak", "Тетрадь 12 листов в клетку", "Hatber", "dona", 0, nullptr, nullptr},
    {8, "Ruchka ko'k", "Ручка синяя", "Erich Krause", "dona", 0, nullptr, nullptr},
    {8, "Qalam HB", "Карандаш HB", "Koh-i-Noor", "dona", 0, nullptr, nullptr},
    {8, "Marker qora", "Маркер чёрный", "Faber-Castell", "dona", 0, nullptr, nullptr},
    {8, "A4 qog'oz 500 varaq", "Бумага A4 500 листов", "SvetoCopy", "dona", 0, nullptr, nullptr},
    {8, "O'chirg'ich", "Ластик", "Koh-i-Noor", "dona", 0, nullptr, nullptr},
    {9, "Zaryadlagich USB-C 20W", "Зарядное устройство USB-C 20 Вт", "Samsung", "dona", 0, nullptr, nullptr},
    {9, "Kabel Lightning 1 m", "Кабель Lightning 1 м", "Baseus", "dona", 1, "m", nullptr},
    {9, "Quloqchin simli", "Наушники проводные", "Xiaomi", "dona", 0, nullptr, nullptr},
    {9, "Quvvat bank 10000 mAh", "Пауэрбанк 10000 мАч", "Xiaomi", "dona", 0, nullptr, nullptr},
    {9, "Batareyka AA 4 dona", "Батарейки AA 4 шт", "Duracell", "dona", 0, nullptr, nullptr},
    {9, "Telefon g'ilofi", "Чехол для телефона", nullptr, "dona", 0, nullptr, nullptr},
};

// Makes a valid EAN-13 from the id: "478", nine digits of the id, the check digit. For 9001 the
// first twelve digits are 478000009001 and the result is 4780000090015.
std::string catEan(int64_t id) {
    std::string d = "478";
    // Adding the id to 7000000000 and cutting off the leading 7 pads it with zeros to nine digits:
    // 9001 becomes 7000009001, then "000009001".
    const std::string n = std::to_string(7000000000LL + id).substr(1);
    d += n.substr(n.size() - 9);
    int sum = 0;
    // Weights go 1, 3, 1, 3 from the left. For 9001 the even indexes give 4 + 8 + 9 = 21 and the
    // odd ones (7 + 1) * 3 = 24, together 45.
    for (size_t i = 0; i < 12; ++i) sum += (d[i] - '0') * (i % 2 ? 3 : 1);
    // The digit brings the sum up to a multiple of ten: 45 needs 5. The outer remainder covers a
    // sum that already is one, where 10 - 0 would give 10 and not a digit.
    d += char('0' + (10 - sum % 10) % 10);
    return d;
}

// Null for an id that is not in the table, so callers test the result before reading it.
const CatSection* catSectionById(int id) {
    for (const CatSection& s : kCatSections)
        if (s.id == id) return &s;
    return nullptr;
}

// The top section of a sub-section (itself for a top section).
int catTopOf(int id) {
    // One step up is enough, as the table has two levels: 43 gives 4, and 8 gives 8. An id that is
    // not in the table comes back unchanged.
    const CatSection* s = catSectionById(id);
    return s && s->parent ? s->parent : id;
}

int catCount(int id) {
    // For a sub-section just its own products match; for a top section those of its sub-sections
    // match through catTopOf. Section 1 gets 9 + 6 + 5 + 4 = 24. A product that sits directly in
    // section 8 meets both conditions but is counted once, because they are joined by "or".
    int n = 0;
    for (const CatItem& it : kCatItems)
        if (it.cat == id || catTopOf(it.cat) == id) ++n;
    return n;
}

// Calls itself for the children. It ends after one level because no sub-section is a parent in the
// table; a row that were its own ancestor would make it run without end.
Json catSectionJson(const CatSection& s) {
    Json j = {{"id", s.id}, {"name_uz", s.uz}, {"name_ru", s.ru}};
    if (s.glyph) j["glyph"] = s.glyph;
    if (s.color) j["color"] = s.color;
    j["product_count"] = catCount(s.id);
    Json children = Json::array();
    for (const CatSection& c : kCatSections)
        if (c.parent == s.id) children.push_back(catSectionJson(c));
    // Written even when empty, so a section without sub-sections still has the key, with an empty
    // array.
    j["children"] = children;
    return j;
}

// Fields the product lacks are left out rather than sent as null, and catMatches copes with the
// missing keys.
Json catItemJson(const CatItem& it, int64_t id) {
    // For a product placed directly in a top section, sub and top are the same row. The category
    // name then comes from the top section: a notebook in section 8 gets "Kanselyariya", while a
    // cola in 11 gets "Gazli ichimliklar".
    const CatSection* sub = catSectionById(it.cat);
    const CatSection* top = catSectionById(catTopOf(it.cat));
    Json j = {{"id", id}, {"name_uz", it.uz}};
    if (it.ru) j["name_ru"] = it.ru;
    if (it.brand) j["brand"] = it.brand;
    j["unit"] = it.unit;
    // A row with a size must also name its unit, because volUnit is read here without a null
    // check.
    if (it.vol > 0) {
        j["volume_value"] = it.vol;
        j["volume_unit"] = it.volUnit;
    }
    // The section's name, as the product art reads its kind from it.
    j["category_uz"] = sub && sub->parent ? sub->uz : top ? top->uz : "";
    // "cola" becomes "/demo/img/cola.png".
    if (it.photo) j["image_url"] = std::string("/demo/img/") + it.photo + ".png";
    // Computed from the id, so the same product shows the same code in every answer and can be
    // searched by it.
    j["barcode"] = catEan(id);
    return j;
}

// The query is looked for as one piece in each field, ignoring case: "cola 1.5" finds "Coca-Cola
// 1.5 l", but "1.5 cola" does not. Part of a barcode is enough too.
bool catMatches(const Json& row, const QString& q) {
    for (const char* key : {"name_uz", "name_ru", "brand", "barcode"}) {
        // A product may have no Russian name or brand, so a missing key is passed over and the
        // next field is tried.
        const auto f = row.find(key);
        if (f != row.end() && f->is_string() && QString::fromStdString(f->get<std::string>()).contains(q, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

// The tables are constant, so the shared state is used here just to check the token; the answers
// are built from the tables at each request.
void installCatalog(StubService& svc, const StatePtr& st) {
    svc.on("GET", "/catalog/categories", [st](const RecordedRequest& r) {
        std::lock_guard lock(st->mu);
        // A known token is enough, whether it belongs to an owner or an employee, unlike the
        // branches page.
        if (!st->tokens.count(bearerOf(r.header("authorization").toStdString())))
            return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
        Json out = Json::array();
        // Sub-sections are skipped at this level because catSectionJson puts them under their
        // parents; without the test they would appear twice.
        for (const CatSection& s : kCatSections)
            if (!s.parent) out.push_back(catSectionJson(s));
        return StubReply::json(out);
    });

    svc.on("GET", "/catalog/products", [st](const RecordedRequest& r) {
        // The parameters are read from the request target, after the question mark. Without one
        // the query is empty and the defaults below apply.
        const auto at = r.target.find('?');
        const QUrlQuery query(at == std::string::npos ? QString() : QString::fromStdString(r.target.substr(at + 1)));
        auto value = [&](const char* key) {
            // QUrlQuery does not turn a plus sign into a space, so that is done by hand:
            // "coca+cola" is searched as "coca cola". Trimming makes a query of blanks count as no
            // query.
            return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded).replace(QLatin1Char('+'), QLatin1Char(' ')).trimmed();
        };
        const QString q = value("q");
        // These tell a real number from a missing or unreadable one, for which toInt also returns
        // 0. Without okCat a request with no category would be filtered by section 0 and find
        // nothing.
        bool okCat = false, okLimit = false;
        const int category = value("category").toInt(&okCat);
        int limit = value("limit").toInt(&okLimit);
        // A missing, unreadable, zero or negative limit becomes 60. There is no upper bound, so a
        // larger number can return the whole table.
        if (!okLimit || limit <= 0) limit = 60;
        // Taken after the parameters are parsed, which needs no shared state, and held while the
        // rows are built.
        std::lock_guard lock(st->mu);
        if (!st->tokens.count(bearerOf(r.header("authorization").toStdString())))
            return StubReply::json({{"error", "unauthorized"}, {"message", "Avtorizatsiya talab qilinadi"}}, 401);
        Json out = Json::array();
        int64_t id = 9000;
        for (const CatItem& it : kCatItems) {
            // Raised before any filter can skip the row, so a product keeps its id whatever the
            // search: the first row is 9001 even when it is not in the answer.
            ++id;
            // The category may be a sub-section or a top one: 12 lets through the waters alone, 1
            // everything in 11 to 14. An unknown number gives an empty list, not an error.
            if (okCat && it.cat != category && catTopOf(it.cat) != category) continue;
            // Built before the text search because that reads the finished row, including the
            // barcode, which the table does not hold.
            Json row = catItemJson(it, id);
            if (!q.isEmpty() && !catMatches(row, q)) continue;
            out.push_back(std::move(row));
            // Counts the rows that passed both filters, not the rows looked at. The answer does
            // not tell whether more products would have matched.
            if (int(out.size()) >= limit) break;
        }
        return StubReply::json(out);
    });
}

} // namespace support::demo
